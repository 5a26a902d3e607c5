// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's control tree, each control at its place, back to front within each parent,
// and its command menu.
#include "Tavell.h"

#include "toolkit/ErrorHandler.h"
#include "toolkit/Fonts.h"
#include "toolkit/MouseEvents.h"
#include "toolkit/Skin.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {

using orvik::fonts::pixelFont;

// The labels that lie on these boxes, Label1 and Label2, are given the same colour as their
// background, so that they merge with the box: change one and the other must follow.
const QColor kBoxBlue(0, 128, 255);

// Hands the widget back with its own type, so that making, placing and storing it is one
// expression. The coordinates are relative to the widget's parent.
template <class W> W *place(W *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A disabled QWidget does not handle mouse input, so enabled is false for pieces that are only
// scenery. stretch is for the bands and edges that fill a length between the fixed pieces.
orvik::Picture *picture(QWidget *parent, int left, int top, int width, int height, bool enabled, bool stretch = false)
{
    auto *p = place(new orvik::Picture(parent), left, top, width, height);
    p->setEnabled(enabled);
    p->setStretch(stretch);
    return p;
}

orvik::SpeedButton *speedButton(QWidget *parent, int left, int top, const QString &hint)
{
    auto *b = place(new orvik::SpeedButton(parent), left, top, 23, 23);
    b->setHint(hint);
    b->setFlat(true);
    b->setAllowAllUp(true);
    return b;
}

orvik::Label *label(QWidget *parent, const QString &caption, int left, int top, int width, int height)
{
    auto *l = place(new orvik::Label(parent, caption), left, top, width, height);
    // A default QColor is invalid, that is, no colour. Label1 and Label2, which lie on a box, set
    // the box's blue afterwards.
    l->setBackground(QColor());
    return l;
}

} // namespace

void TForm1::createControls()
{
    // Qt hands a parent's font down to children that set none of their own, so this is the
    // fallback for the whole window.
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));
    // The height is the strip's 19, the body's 110 and the bottom edge's 6. While the window is
    // hidden Qt holds its resize event back until it is shown, so layoutDocked() does not run here
    // on controls not yet made.
    resize(416, 135);

    // Title strip.
    PanelHaut = place(new QWidget(this), 0, 0, 416, 19);
    // The strip's pieces meet without gaps, each starting where its left neighbour ends: 149 + 207
    // = 356, where the minimise button begins. layoutDocked() repeats these numbers, so a changed
    // width must be changed there too.
    ImgbordureHG1 = picture(PanelHaut, 0, 0, 6, 19, false);
    ImgBordureHG2 = picture(PanelHaut, 6, 0, 20, 19, true);
    ImgBordureHG3 = picture(PanelHaut, 26, 0, 105, 19, true, true);
    ImgBordureHG4 = picture(PanelHaut, 131, 0, 18, 19, true);
    ImgBordureHD1 = picture(PanelHaut, 356, 0, 19, 19, true);
    // Disabled, as it only shows the state: the window is maximised and restored by a double click
    // on the strip, which also swaps this picture and its accessible name.
    ImgBordureHD2 = picture(PanelHaut, 375, 0, 17, 19, false);
    ImgBordureHD3 = picture(PanelHaut, 392, 0, 18, 19, true);
    ImgbordureHD4 = picture(PanelHaut, 410, 0, 6, 19, false);
    ImgbordureH = picture(PanelHaut, 149, 0, 207, 19, true, true);
    // Lies over ImgBordureHG3 and would take the mouse from it, so connectFrame() lists it among
    // the strip's surfaces: the window can be dragged by its title too.
    Label3 = label(PanelHaut, QStringLiteral("Orvik Media Player"), 32, 3, 89, 13);
    Label3->setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    Label3->setTextColor(Qt::white);
    Label3->setAutoSize(true);
    ImgBordureHG2->setAccessibleName(QStringLiteral("Меню"));
    ImgBordureHD1->setAccessibleName(QStringLiteral("Свернуть"));
    ImgBordureHD2->setAccessibleName(QStringLiteral("Развернуть"));
    ImgBordureHD3->setAccessibleName(QStringLiteral("Закрыть"));

    // Body.
    JvNavPanelHeader1 = place(new orvik::GradientPanel(this), 0, 19, 416, 110);
    JvNavPanelHeader1->setGradient(QColor(102, 179, 255), QColor(0, 128, 255), 32);
    JvNavPanelHeader1->setFont(pixelFont(QStringLiteral("Tahoma"), 12));
    // palette() gives a constant reference, so the colour is changed in a copy, which is then set
    // back.
    QPalette bodyPalette = JvNavPanelHeader1->palette();
    bodyPalette.setColor(QPalette::WindowText, Qt::black);
    JvNavPanelHeader1->setPalette(bodyPalette);
    QWidget *body = JvNavPanelHeader1;

    // Made before the transport buttons, which lie within it: a later sibling is stacked above an
    // earlier one, and a box made after them would cover them.
    Shape1 = place(new orvik::Shape(body, kBoxBlue, Qt::black), 8, 77, 201, 29);
    SpeedButton4 = speedButton(body, 16, 80, QStringLiteral("Воспроизвести папку"));
    SpeedButton4->setAllowAllUp(false);
    SpeedButton1 = speedButton(body, 72, 80, QStringLiteral("Предыдущий"));
    SpeedButton2 = speedButton(body, 96, 80, QStringLiteral("Воспроизвести"));
    SpeedButton2->setGroupIndex(1);
    SpeedButton2->setMargin(0);
    SpeedButton3 = speedButton(body, 144, 80, QStringLiteral("Следующий"));
    SpeedButton5 = speedButton(body, 176, 80, QStringLiteral("Открыть плейлист"));
    OpenB = speedButton(body, 40, 80, QStringLiteral("Открыть"));
    OpenB->setAllowAllUp(false);
    Shape2 = place(new orvik::Shape(body, kBoxBlue, Qt::black), 8, 8, 65, 25);
    Label2 = label(body, QStringLiteral("0:00"), 24, 12, 33, 20);
    Label2->setBackground(kBoxBlue);
    Label2->setFont(pixelFont(QStringLiteral("Tahoma"), 13, true));
    Label2->setTextColor(Qt::black);
    Shape3 = place(new orvik::Shape(body, kBoxBlue, Qt::black), 80, 8, 323, 25);
    // No width yet, as there is no text; automatic sizing is switched on below.
    Label1 = label(body, QString(), 87, 12, 0, 16);
    // Keeps a long title inside its box: 87 + 313 = 400, short of Shape3's right side at 403. Qt
    // holds every later resize to this limit.
    Label1->setMaximumSize(313, 16);
    Label1->setBackground(kBoxBlue);
    Label1->setFont(pixelFont(QStringLiteral("Arial"), 13));
    // palette() is the window's here, not the body's, whose text colour was set to black above.
    Label1->setTextColor(palette().color(QPalette::WindowText));
    Label1->setAutoSize(true);
    // This picture and ImgbordureHD22 are never shown: they keep the maximise and restore
    // pictures, which loadSkin() fills and ImgbordureHDblClick() copies to ImgBordureHD2.
    ImgBordureHD21 = picture(body, 360, 0, 17, 19, true);
    ImgBordureHD21->hide();
    ImgbordureHD22 = picture(body, 377, 0, 17, 19, true);
    ImgbordureHD22->hide();
    ImgBordureG2 = picture(body, 0, 0, 6, 110, false, true);
    ImgBordureD = picture(body, 410, 0, 6, 110, false, true);
    PRG = place(new orvik::ProgressBar(body), 20, 59, 375, 16);
    PRG->setColors(QColor(0, 128, 255), QColor(79, 167, 255), Qt::white);
    PRG->setAccessibleName(QStringLiteral("Позиция трека"));
    SpeedButton6 = speedButton(body, 120, 80, QStringLiteral("Пауза"));
    MuteB = speedButton(body, 376, 81, QStringLiteral("Отключить звук"));
    // Its own group: muting never releases the play button, nor playing the mute.
    MuteB->setGroupIndex(2);
    Label4 = label(body, QStringLiteral("-"), 224, 83, 6, 18);
    Label4->setFont(pixelFont(QStringLiteral("Tahoma"), 15, true));
    Label4->setCursor(Qt::PointingHandCursor);
    // The caption is a bare sign; the accessible name tells a screen reader what it is for.
    Label4->setAccessibleName(QStringLiteral("Тише"));
    Label5 = label(body, QStringLiteral("+"), 360, 83, 11, 16);
    Label5->setFont(pixelFont(QStringLiteral("Tahoma"), 13, true));
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->setAccessibleName(QStringLiteral("Громче"));
    CountTracks = label(body, QStringLiteral("0/0"), 152, 39, 19, 14);
    CountTracks->setAutoSize(true);
    FullTime = label(body, QStringLiteral("Длительность: 0:00"), 16, 39, 113, 14);
    TrackBar1 = place(new orvik::Slider(body), 234, 87, 121, 11);
    TrackBar1->setHint(QStringLiteral("Громкость"));
    TrackBar1->setMaximum(10);
    TrackBar1->setPosition(10);
    JvSlider1 = place(new orvik::Slider(body), 202, 41, 159, 11);
    JvSlider1->setHint(QStringLiteral("Перемотка"));
    JvSlider1->setMaximum(100);
    JvSlider1->setPosition(0);

    // Bottom edge.
    Panel1 = place(new QWidget(this), 0, 129, 416, 6);
    ImgBordureB = picture(Panel1, 6, 0, 404, 6, false, true);
    ImgBordureBG = picture(Panel1, 0, 0, 6, 6, true);
    ImgBordureBD = picture(Panel1, 410, 0, 6, 6, false);

    setWindowIcon(orvik::skin::icon());
    // Comes after all the controls: it sets pictures on them without checking for null, and draws
    // each slider's ruler for the size the slider has by now.
    loadSkin();
    setUpKeyboard();
}

void TForm1::setUpKeyboard()
{
    // Tab and Shift+Tab walk the controls in the order the eye reads them: the transport
    // buttons left to right, mute, the two sliders, the title, then the strip's menu,
    // minimise and close. The pictures and labels that act on a click join them; none
    // takes the focus from a click.
    focusOrder = {SpeedButton4, OpenB,     SpeedButton1, SpeedButton2, SpeedButton6,  SpeedButton3,  SpeedButton5,
                  MuteB,        TrackBar1, JvSlider1,    Label1,       ImgBordureHG2, ImgBordureHD1, ImgBordureHD3};
    // The list's ends matter beyond this method: focusNextPrevChild() sends the first Tab to its
    // first entry and the first Shift+Tab to its last.
    for (QWidget *control : focusOrder)
        control->setFocusPolicy(Qt::TabFocus);
    // Each call puts the second control right after the first, so the pairs must be linked from
    // front to back to form one chain.
    for (qsizetype i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    Label1->setAccessibleDescription(QStringLiteral("Информация трека"));
    // The volume in its eleven steps; the position, in milliseconds, by seconds.
    TrackBar1->setSteps(1, 2);
    JvSlider1->setSteps(1000, 10000);
    // The window itself holds the focus until a key moves it: shown, it would otherwise
    // give it to its first control, and Space and Enter would press that button instead
    // of stopping and playing.
    setFocus(Qt::OtherFocusReason);
}

// Run by resizeEvent() at every size. Pieces on the right keep their distance from the right edge:
// in a window 1000 wide the close button goes to 976 and the middle band becomes 791 wide. The
// body's buttons, labels and sliders stay where createControls() put them.
void TForm1::layoutDocked()
{
    const int w = width();
    const int h = height();
    PanelHaut->setGeometry(0, 0, w, 19);
    ImgBordureHD1->move(w - 60, 0);
    ImgBordureHD2->move(w - 41, 0);
    ImgBordureHD3->move(w - 24, 0);
    ImgbordureHD4->move(w - 6, 0);
    // A window narrower than 209 would give a negative width; the band then shrinks to nothing.
    ImgbordureH->setGeometry(149, 0, std::max(0, w - 60 - 149), 19);
    Panel1->setGeometry(0, h - 6, w, 6);
    ImgBordureB->setGeometry(6, 0, std::max(0, w - 12), 6);
    ImgBordureBD->move(w - 6, 0);
    // Must come before the two side edges, which take their height from the body's new one.
    JvNavPanelHeader1->setGeometry(0, 19, w, std::max(0, h - 19 - 6));
    ImgBordureG2->setGeometry(0, 0, 6, JvNavPanelHeader1->height());
    ImgBordureD->setGeometry(w - 6, 0, 6, JvNavPanelHeader1->height());
}

void TForm1::loadSkin()
{
    // Drawn for the screen the window is on; run again when it moves to a screen of
    // another pixel density.
    const qreal ratio = devicePixelRatioF();
    const auto art = [ratio](const char *name) { return orvik::skin::picture(QLatin1String(name), ratio); };

    // showEvent() compares this picture's pixel ratio with the window's to decide whether to load
    // the skin again, so it must be made with the same ratio as the rest.
    ImgbordureHG1->setPicture(art("strip-left-cap"));
    ImgBordureHG2->setPicture(art("strip-menu"));
    ImgBordureHG3->setPicture(art("strip-band"));
    ImgBordureHG4->setPicture(art("strip-transition"));
    ImgbordureH->setPicture(art("strip-middle"));
    ImgBordureHD1->setPicture(art("strip-minimise"));
    ImgBordureHD3->setPicture(art("strip-close"));
    ImgbordureHD4->setPicture(art("strip-right-cap"));
    ImgBordureHD21->setPicture(art("strip-maximise"));
    ImgbordureHD22->setPicture(art("strip-restore"));
    // Comes after the two hidden pictures are renewed, since it copies one of them. The state is
    // asked for because the skin may be reloaded while the window is maximised.
    ImgBordureHD2->setPicture(isMaximized() ? ImgbordureHD22->picture() : ImgBordureHD21->picture());

    ImgBordureG2->setPicture(art("edge-left"));
    ImgBordureD->setPicture(art("edge-right"));
    ImgBordureB->setPicture(art("edge-bottom"));
    ImgBordureBG->setPicture(art("corner-bottom-left"));
    ImgBordureBD->setPicture(art("corner-bottom-right"));

    OpenB->setGlyph(art("button-eject"), 4);
    SpeedButton1->setGlyph(art("button-previous"), 4);
    SpeedButton2->setGlyph(art("button-play"), 4);
    SpeedButton3->setGlyph(art("button-next"), 4);
    SpeedButton4->setGlyph(art("button-folder"));
    SpeedButton5->setGlyph(art("button-playlist"));
    SpeedButton6->setGlyph(art("button-pause"));
    MuteB->setGlyph(art("button-mute"), 4);
    // The ruler is drawn for each slider's size, so stretching it scales no pixels.
    const QPixmap thumbs = art("slider-thumbs");
    // layoutDocked() never resizes the sliders, so a ruler made here fits until the skin is loaded
    // again.
    for (orvik::Slider *slider : {TrackBar1, JvSlider1})
        slider->setPictures(orvik::skin::picture(QStringLiteral("slider-ruler"), slider->size(), ratio), thumbs);
}

// Must run before connectFrame(), which connects to PopupMenu1's aboutToHide signal.
void TForm1::createMenu()
{
    PopupMenu1 = new QMenu(this);
    const auto item = [this](QMenu *menu, const QString &caption, const QString &shortcutText, QList<QKeySequence> keys,
                             void (TForm1::*handler)()) {
        // QMenu shows the text after a tab in its shortcut column, in place of the action's own
        // keys. It is written by hand, so change it together with keys.
        QAction *action = menu->addAction(shortcutText.isEmpty() ? caption : caption + QLatin1Char('\t') + shortcutText);
        if (!keys.isEmpty()) {
            action->setShortcuts(keys);
            action->setShortcutContext(Qt::WindowShortcut);
            addAction(action); // the keys act while the main window is active
        }
        // Choosing the item and pressing its keys both raise triggered, so one handler serves
        // both.
        connect(action, &QAction::triggered, this, orvik::guarded(this, handler));
        return action;
    };
    // Must stay the first item: ImgBordureHG2Click() and MenuKeyPress() light N1 when the menu is
    // opened from the keyboard.
    N1 = item(PopupMenu1, QStringLiteral("Плейлист"), QStringLiteral("Ctrl+P"), {QKeySequence(Qt::CTRL | Qt::Key_P)},
              &TForm1::SpeedButton5Click);
    N2 = item(PopupMenu1, QStringLiteral("Информация трека"), QStringLiteral("Ctrl+I"), {QKeySequence(Qt::CTRL | Qt::Key_I)},
              &TForm1::Label1Click);
    N11 = item(PopupMenu1, QStringLiteral("Открыть файл..."), QStringLiteral("Ctrl+O"), {QKeySequence(Qt::CTRL | Qt::Key_O)},
               &TForm1::OpenBClick);
    N12 = item(PopupMenu1, QStringLiteral("Воспроизвести папку"), QStringLiteral("Ctrl+F"), {QKeySequence(Qt::CTRL | Qt::Key_F)},
               &TForm1::SpeedButton4Click);
    QMenu *control = PopupMenu1->addMenu(QStringLiteral("Управление"));
    // The action that opens the submenu. The submenu's items are added to the window as well, so
    // their keys act without it being opened.
    N6 = control->menuAction();
    // Qt tells the main Enter key (Key_Return) from the keypad's (Key_Enter), so both are listed.
    N7 = item(control, QStringLiteral("Воспроизвести"), QStringLiteral("Enter"),
              {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}, &TForm1::N7Click);
    N13 = item(control, QStringLiteral("Пауза"), QString(), {}, &TForm1::SpeedButton6Click);
    N8 = item(control, QStringLiteral("Остановить"), QStringLiteral("Space"), {QKeySequence(Qt::Key_Space)}, &TForm1::N8Click);
    N9 = item(control, QStringLiteral("Следующий трек"), QStringLiteral("X"), {QKeySequence(Qt::Key_X)},
              &TForm1::SpeedButton3Click);
    N10 = item(control, QStringLiteral("Предыдущий трек"), QStringLiteral("Z"), {QKeySequence(Qt::Key_Z)},
               &TForm1::SpeedButton1Click);
    Settings1 = item(PopupMenu1, QStringLiteral("Настройки"), QString(), {}, &TForm1::Settings1Click);
    N5 = PopupMenu1->addSeparator();
    N4 = item(PopupMenu1, QStringLiteral("О программе"), QStringLiteral("F1"), {QKeySequence(Qt::Key_F1)}, &TForm1::N4Click);
    N3 = item(PopupMenu1, QStringLiteral("Выйти"), QStringLiteral("Esc"), {QKeySequence(Qt::Key_Escape)}, &TForm1::N3Click);

    // The keyboard's way to the menu, as to any context menu; not an item of its own.
    auto *menuKey = new QAction(this);
    menuKey->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    menuKey->setShortcutContext(Qt::WindowShortcut);
    // Qt matches a shortcut only for an action that belongs to a widget, and this one is in no
    // menu.
    addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, orvik::guarded(this, &TForm1::MenuKeyPress));
}
