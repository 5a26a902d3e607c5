// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaylistBox.h"

#include "device/Error.h"
#include "device/FileName.h"
#include "ListReading.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>

namespace orvik {

namespace {

// Rows laid out in one turn of the event loop: a list of 100,000 entries (some 4 ms) at
// once, a million in ten turns, so that the windows and the sound's ticks go on.
constexpr int kRowsLaidOutAtOnce = 100'000;
// Entries freed on the worker thread when a list this long is replaced or cleared.
constexpr qsizetype kFreedAside = 50'000;

} // namespace

class PlaylistBox::Model : public QAbstractListModel {
public:
    explicit Model(PlaylistBox *owner) : QAbstractListModel(owner), box(owner) {}
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : box->count(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.row() >= 0 && index.row() < box->count())
            return readableFileName(box->entries[index.row()]);
        return {};
    }
    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginRemoveRows;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::dataChanged;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endRemoveRows;
    using QAbstractListModel::endResetModel;

private:
    PlaylistBox *box;
};

PlaylistBox::PlaylistBox(QWidget *parent, ListReading *freeingAside)
    : QListView(parent), rows(new Model(this)), lists(freeingAside)
{
    setModel(rows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setLayoutMode(QListView::Batched);
    setBatchSize(kRowsLaidOutAtOnce);
}

QString PlaylistBox::item(int index) const
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    return entries[index];
}

int PlaylistBox::add(const QString &entry)
{
    addMany({entry});
    return count() - 1;
}

void PlaylistBox::addMany(const QStringList &more)
{
    if (more.isEmpty())
        return;
    select(-1);
    rows->beginInsertRows({}, count(), count() + int(more.size()) - 1);
    entries += more;
    rows->endInsertRows();
    emit entriesAdded(more);
    emit changed();
}

void PlaylistBox::remove(int index)
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    select(-1);
    rows->beginRemoveRows({}, index, index);
    entries.removeAt(index);
    rows->endRemoveRows();
    emit changed();
}

void PlaylistBox::clear()
{
    if (entries.isEmpty())
        return;
    select(-1);
    rows->beginResetModel();
    freeAside(std::exchange(entries, QStringList()));
    rows->endResetModel();
    emit changed();
}

void PlaylistBox::assign(const QStringList &replacement)
{
    if (replacement.size() == entries.size()) {
        freeAside(std::exchange(entries, replacement));
        if (!entries.isEmpty()) {
            emit rows->dataChanged(rows->index(0), rows->index(count() - 1));
            emit entriesAdded(entries);
        }
        emit changed();
        return;
    }
    select(-1);
    rows->beginResetModel();
    freeAside(std::exchange(entries, replacement));
    rows->endResetModel();
    if (!entries.isEmpty())
        emit entriesAdded(entries);
    emit changed();
}

void PlaylistBox::freeAside(QStringList &&old)
{
    if (lists && old.size() >= kFreedAside)
        lists->discard(std::move(old));
}

int PlaylistBox::itemIndex() const { return selected; }

void PlaylistBox::setItemIndex(int index)
{
    if (index == selected || index < -1 || index >= count())
        return;
    select(index);
    // A hidden list is not scrolled now, which would lay out every row first: the view
    // brings its new current row into sight when it is shown.
    scrollPending = -1;
    if (index >= 0 && isVisible())
        scrollToSelected();
    emit changed();
}

void PlaylistBox::scrollToSelected()
{
    // A row that later turns of the layout have yet to reach is scrolled to once they have.
    const QModelIndex at = rows->index(selected);
    if (visualRect(at).isValid()) {
        scrollPending = -1;
        scrollTo(at);
    } else {
        scrollPending = selected;
    }
}

void PlaylistBox::timerEvent(QTimerEvent *event)
{
    QListView::timerEvent(event); // the layout's next rows, among others
    if (scrollPending >= 0 && scrollPending == selected && isVisible())
        scrollToSelected();
}

void PlaylistBox::select(int index)
{
    selected = index;
    const QSignalBlocker block(this);
    if (index < 0) {
        selectionModel()->clear();
    } else {
        const QModelIndex at = rows->index(index);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    }
}

void PlaylistBox::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QListView tells assistive technology the focus is on the new current row even while
    // the list does not have the focus: Play, X and Z would move a screen reader into a
    // window that is not on screen. Only the focused list speaks.
    if (hasFocus())
        QListView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

void PlaylistBox::selectionChanged(const QItemSelection &now, const QItemSelection &before)
{
    QListView::selectionChanged(now, before);
    // The user moved the selection with the mouse or the keys. The view's current row
    // alone (which focus gives the first row) selects nothing.
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    const int row = chosen.isEmpty() ? -1 : chosen.first().row();
    if (signalsBlocked() || row == selected)
        return;
    selected = row;
    emit changed();
}

void PlaylistBox::keyPressEvent(QKeyEvent *event)
{
    // Focus puts the frame on the first row without selecting it; Up or Down from there
    // would select the row beside it, and the first Down would skip the first entry.
    const bool step = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (step && plain && selected < 0 && currentIndex().isValid()) {
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        scrollTo(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void PlaylistBox::mousePressEvent(QMouseEvent *event)
{
    // A right click opens the context menu and leaves the selection as it is.
    if (event->button() == Qt::RightButton)
        return;
    QListView::mousePressEvent(event);
}

} // namespace orvik
