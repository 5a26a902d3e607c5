// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaylistForm.h"

#include "Tavell.h"
#include "formats/PlaylistFile.h"
#include "device/Error.h"
#include "toolkit/ErrorHandler.h"
#include "device/FileName.h"
#include "toolkit/FileTypes.h"
#include "toolkit/Fonts.h"
#include "toolkit/PlaylistFiles.h"
#include "toolkit/Skin.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>

#include <cerrno>

using orvik::guarded;

namespace {
const QString kLoadFilter = orvik::dialogFilter(orvik::FileKind::Playlist, QStringLiteral("Все плейлисты"));
const QString kSaveFilter = orvik::dialogFilter(orvik::FileKind::Playlist, QString(), true);

orvik::SpeedButton *toolButton(QWidget *parent, int left)
{
    auto *b = new orvik::SpeedButton(parent);
    b->setGeometry(left, 232, 23, 22);
    b->setFlat(false);
    return b;
}
} // namespace

TPlaylistF::TPlaylistF(const orvik::PlayerServices &services, TForm1 &mainWindowOfList)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      JvOpenDialog1(services.dialogs, orvik::FileDialogRequest::Mode::Open, kLoadFilter),
      JvSaveDialog1(services.dialogs, orvik::FileDialogRequest::Mode::Save, kSaveFilter, QStringLiteral("orv")),
      mainWindow(mainWindowOfList), lists(services.lists), frame(new orvik::WindowFrame(this))
{
    setObjectName(QStringLiteral("PlaylistF"));
    setWindowTitle(QStringLiteral("Плейлист"));
    setFont(orvik::fonts::dialogFont());
    setFixedSize(241, 259);

    ListBox1 = new orvik::PlaylistBox(this, &lists);
    ListBox1->setGeometry(8, 8, 225, 201);
    ListBox1->setAccessibleName(windowTitle());
    Progrtrack = new orvik::ProgressBar(this);
    Progrtrack->setGeometry(8, 211, 225, 17);
    Progrtrack->setAccessibleName(QStringLiteral("Позиция трека"));
    Progrtrack->setColors(QColor(0x29, 0xD3, 0x31), QColor(0xAD, 0xEF, 0xAD), palette().color(QPalette::Window));
    SpeedButton3 = toolButton(this, 8);
    SpeedButton2 = toolButton(this, 32);
    SpeedButton1 = toolButton(this, 64);
    SpeedButton4 = toolButton(this, 96);
    SpeedButton5 = toolButton(this, 120);
    SpeedButton3->setAccessibleName(QStringLiteral("Добавить"));
    SpeedButton2->setAccessibleName(QStringLiteral("Удалить"));
    SpeedButton1->setAccessibleName(QStringLiteral("Очистить"));
    SpeedButton4->setAccessibleName(QStringLiteral("Загрузить плейлист"));
    SpeedButton5->setAccessibleName(QStringLiteral("Сохранить плейлист"));
    orvik::skin::setPlaylistGlyphs(SpeedButton3, SpeedButton2, SpeedButton1, SpeedButton4, SpeedButton5);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setGeometry(160, 230, 75, 25);
    // The list first, then the buttons left to right; the list holds the focus whenever
    // the window is active until Tab moves it.
    const QList<QWidget *> order{ListBox1, SpeedButton3, SpeedButton2, SpeedButton1, SpeedButton4, SpeedButton5, Button1};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    JvPopupMenu1 = new QMenu(this);
    N3 = JvPopupMenu1->addAction(QStringLiteral("Воспроизвести"));
    N1 = JvPopupMenu1->addAction(QStringLiteral("Добавить\tIns"));
    N2 = JvPopupMenu1->addAction(QStringLiteral("Удалить\tDel"));
    // Ins and Del act while the list has the keyboard focus.
    N1->setShortcut(QKeySequence(Qt::Key_Insert));
    N2->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction *a : {N1, N2}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        ListBox1->addAction(a);
    }
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { JvPopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at)); });

    connect(ListBox1, &QAbstractItemView::doubleClicked, this, guarded(this, &TPlaylistF::ListBox1DblClick));
    connect(N3, &QAction::triggered, this, guarded(this, &TPlaylistF::ListBox1DblClick));
    connect(N1, &QAction::triggered, this, guarded(this, &TPlaylistF::SpeedButton3Click));
    connect(N2, &QAction::triggered, this, guarded(this, &TPlaylistF::SpeedButton2Click));
    connect(SpeedButton3, &orvik::SpeedButton::clicked, this, guarded(this, &TPlaylistF::SpeedButton3Click));
    connect(SpeedButton2, &orvik::SpeedButton::clicked, this, guarded(this, &TPlaylistF::SpeedButton2Click));
    connect(SpeedButton1, &orvik::SpeedButton::clicked, this, guarded(this, &TPlaylistF::SpeedButton1Click));
    connect(SpeedButton4, &orvik::SpeedButton::clicked, this, guarded(this, &TPlaylistF::SpeedButton4Click));
    connect(SpeedButton5, &orvik::SpeedButton::clicked, this, guarded(this, &TPlaylistF::SpeedButton5Click));
    connect(Button1, &QPushButton::clicked, this, guarded(this, &TPlaylistF::Button1Click));
    connect(frame, &orvik::WindowFrame::changed, this, &TPlaylistF::followFrame);
}

void TPlaylistF::ListBox1DblClick()
{
    // With no entry selected there is nothing to play.
    if (ListBox1->itemIndex() < 0)
        return;
    mainWindow.Play(); // shows the entry in the title and starts it
}

void TPlaylistF::SpeedButton3Click()
{
    if (!mainWindow.OpenDialog1.execute(this))
        return;
    ListBox1->add(mainWindow.OpenDialog1.fileName());
}

void TPlaylistF::SpeedButton2Click()
{
    // With no entry selected there is nothing to delete.
    if (ListBox1->itemIndex() < 0)
        return;
    ListBox1->remove(ListBox1->itemIndex());
}

void TPlaylistF::SpeedButton1Click() { ListBox1->clear(); }

void TPlaylistF::SpeedButton4Click()
{
    if (!JvOpenDialog1.execute(this))
        return;
    orvik::readPlaylistFile(lists, this, JvOpenDialog1.fileName(),
                            [this](const QStringList &entries) { ListBox1->assign(entries); });
}

void TPlaylistF::SpeedButton5Click()
{
    if (!JvSaveDialog1.execute(this))
        return;
    // A name that could be any of several files replaces none of them.
    if (JvSaveDialog1.isAmbiguous())
        throw orvik::formats::cannotCreate(orvik::encodeFileName(JvSaveDialog1.fileName()).toStdString(), EEXIST);
    // Each entry as the path Play opens for it, made absolute (the start-up scan's bare
    // names are relative to the current folder): the saved list then opens the same
    // files in a later run, whatever the folder prefix is then, and in other players.
    // URLs and empty entries stay as they are.
    QStringList paths;
    paths.reserve(ListBox1->count());
    for (const QString &entry : ListBox1->items()) {
        const qsizetype scheme = entry.indexOf(QLatin1String("://"));
        const bool verbatim = entry.isEmpty() || (scheme > 0 && !entry.startsWith(QLatin1Char('/')));
        paths << (verbatim ? entry : orvik::absoluteFileName(mainWindow.PathOf(entry)));
    }
    const QList<qsizetype> leftOut = orvik::savePlaylistFile(JvSaveDialog1.fileName(), paths);
    if (leftOut.isEmpty())
        return;
    // The rest is saved; the box names the rows that are not, counted from 1.
    QStringList rows;
    for (const qsizetype at : leftOut)
        rows << QString::number(at + 1);
    throw orvik::Error(QStringLiteral("Не удалось записать в файл \"%1\" записи № %2: в этом формате имя не может "
                                      "содержать перевод строки")
                           .arg(orvik::absoluteFileName(JvSaveDialog1.fileName()), rows.join(QStringLiteral(", "))));
}

void TPlaylistF::Button1Click() { close(); }

void TPlaylistF::centreOverMain()
{
    const QRect own = frame->outerRect();
    centredFrame = frame->widths();
    const QPoint corner(std::max(0, mainAt.left() + (mainAt.width() - own.width()) / 2),
                        std::max(0, mainAt.top() + (mainAt.height() - own.height()) / 2));
    // With the frame known the window itself goes where its frame puts it: a move of the
    // frame's corner is left to the window manager's reading of it, which may come late.
    centredCorner = corner;
    centredAt = corner + QPoint(centredFrame.left(), centredFrame.top());
    if (centredFrame.isNull())
        move(corner);
    else
        setGeometry(QRect(centredAt, size()));
}

void TPlaylistF::showEvent(QShowEvent *event)
{
    // Only the first show centres the window over the main window; later ones keep the
    // place the user left it at.
    if (!centred) {
        centred = true;
        placing = true;
        mainAt = orvik::outerRect(&mainWindow);
        frame->watch();
        centreOverMain();
    }
    QWidget::showEvent(event);
}

void TPlaylistF::hideEvent(QHideEvent *event)
{
    // Hidden by the player, the first placement is over: the window opens again where it
    // was last. A window the window manager unmaps (minimised, or taken into a frame
    // anew) is still being placed.
    if (!event->spontaneous()) {
        placing = false;
        frame->unwatch();
    }
    QWidget::hideEvent(event);
}

bool TPlaylistF::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint || type == QEvent::Move || type == QEvent::Resize)
        followFrame();
    return handled;
}

// The centring is on outer sizes, and a window manager tells the frame only once it has
// framed the shown window, in steps, and on a busy machine as late as it gets to it: the
// window is centred again on each new frame for as long as it stands where it was put and
// has not been hidden since. Placed before the frame was known, the frame's top-left
// corner would be where the window's own is meant to be; moved by the user, it stays
// where they left it.
void TPlaylistF::followFrame()
{
    if (!placing || frame->widths() == centredFrame)
        return;
    if (geometry().topLeft() == centredAt || frame->outerRect().topLeft() == centredCorner)
        centreOverMain();
}
