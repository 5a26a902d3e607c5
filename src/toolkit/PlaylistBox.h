// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

namespace orvik {

class ListReading;

// The playlist control: an ordered list of entries (texts, kept exactly as added;
// duplicates and empty texts allowed) with one row each, and a single selection.
//  - Every change of the entries that changes their number (add, delete, clear of a
//    non-empty list, a load with another number of entries) leaves nothing selected.
//    A load with the same number of entries replaces the rows in place and keeps the
//    selection.
//  - Reading or deleting at an index that names no entry raises ListIndexError.
//  - With nothing selected, the first Up or Down selects the row the focus frame is on
//    (the first row, when the list has just got the focus), not the one beside it.
//  - A row shows its entry as the user reads it (readableFileName): a name that is not
//    UTF-8 in the code page its bytes read in; the entry keeps its bytes.
// Appending is incremental: a folder of 10,000 files fills without rebuilding rows. Rows
// are of one height, and nothing lays them out while the list is hidden; a list of more
// than 100,000 is laid out over several turns of the event loop. Replaced or cleared
// entries of a long list are freed on the worker thread of lists, when given.
class PlaylistBox : public QListView {
    Q_OBJECT
public:
    explicit PlaylistBox(QWidget *parent, ListReading *lists = nullptr);

    int count() const { return int(entries.size()); }
    QString item(int index) const;
    const QStringList &items() const { return entries; }
    int add(const QString &entry);
    void addMany(const QStringList &more); // the same as add() for each, in order
    void remove(int index);
    void clear();
    void assign(const QStringList &replacement);

    int itemIndex() const;
    // The same value changes nothing; -1..count()-1 selects that row (-1 none) and
    // scrolls it into view; other values are ignored.
    void setItemIndex(int index);

signals:
    // Entries came in, by an add or a load: these, just before changed().
    void entriesAdded(const QStringList &added);
    // The entries or the selection changed.
    void changed();

protected:
    void selectionChanged(const QItemSelection &now, const QItemSelection &before) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    class Model;
    void select(int index);
    void scrollToSelected();
    void freeAside(QStringList &&old);

    QStringList entries;
    Model *rows;
    ListReading *lists;
    int selected = -1;
    int scrollPending = -1; // the selected row, to be scrolled to once it is laid out
};

} // namespace orvik
