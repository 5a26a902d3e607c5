// SPDX-License-Identifier: GPL-3.0-or-later
#include "InfoForm.h"

#include "device/FileName.h"
#include "toolkit/Fonts.h"
#include "toolkit/Label.h"
#include "toolkit/TagReaders.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

orvik::Label *label(QWidget *parent, const QString &caption, int left, int top)
{
    auto *l = new orvik::Label(parent, caption);
    l->move(left, top);
    // One line as wide as its text; the dialog's edge cuts off what runs past it.
    l->setAutoSize(true);
    return l;
}

} // namespace

TInfoF::TInfoF(const orvik::Id3v2Reader &v2, const orvik::Id3v1Reader &v1) : tagsV2(v2), tagsV1(v1)
{
    setObjectName(QStringLiteral("InfoF"));
    setWindowTitle(QStringLiteral("Информация трека"));
    setFont(orvik::fonts::dialogFont());
    setFixedSize(366, 180);
}

void TInfoF::createControls()
{
    // Made first, so first in the tab order and focused at every opening; the path
    // comes second.
    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setGeometry(152, 152, 75, 25);
    // The values' first texts are replaced on every show, so never seen.
    Label1 = label(this, QStringLiteral("Имя файла - "), 8, 13);
    iName = new QLineEdit(QStringLiteral("iName"), this);
    iName->setGeometry(80, 13, 281, 15);
    Label8 = label(this, QStringLiteral("Тип файла - "), 8, 30);
    iType = label(this, QStringLiteral("Неизвестно"), 72, 30);
    Label2 = label(this, QStringLiteral("Название - "), 8, 48);
    iTitle = label(this, QStringLiteral("Нет данных"), 72, 48);
    Label3 = label(this, QStringLiteral("Исполнитель - "), 8, 64);
    iArtist = label(this, QStringLiteral("Нет данных"), 88, 64);
    Label4 = label(this, QStringLiteral("Альбом - "), 8, 80);
    iAlbum = label(this, QStringLiteral("Нет данных"), 58, 80);
    Label5 = label(this, QStringLiteral("Год - "), 8, 96);
    iYear = label(this, QStringLiteral("Нет данных"), 40, 96);
    Label6 = label(this, QStringLiteral("Жанр - "), 8, 112);
    iGenre = label(this, QStringLiteral("Нет данных"), 48, 112);
    Label7 = label(this, QStringLiteral("Размер - "), 8, 128);
    iSize = label(this, QStringLiteral("Нет данных"), 56, 128);

    // The path reads like a label but scrolls inside its width, and can be selected
    // and copied.
    iName->setReadOnly(true);
    iName->setFrame(false);
    iName->setTextMargins(0, 0, 0, 0);
    QPalette flat = iName->palette();
    flat.setColor(QPalette::Base, palette().color(QPalette::Window));
    iName->setPalette(flat);

    // Each value is labelled by its caption, so a screen reader says "Название - …".
    const QList<std::pair<QLabel *, QWidget *>> captions{{Label1, iName},  {Label8, iType}, {Label2, iTitle}, {Label3, iArtist},
                                                         {Label4, iAlbum}, {Label5, iYear}, {Label6, iGenre}, {Label7, iSize}};
    for (const auto &[caption, value] : captions)
        caption->setBuddy(value);

    Label7->hide();
    iSize->hide();
    // No default button: Enter presses "Закрыть" only while it has the focus (the keys
    // of PlainDialog), and Esc does nothing.
    Button1->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, &TInfoF::Button1Click);
}

void TInfoF::FormShow()
{
    const orvik::TrackTags tags = orvik::mergedTags(tagsV2, tagsV1);

    // The path as the list shows it: a name that is not UTF-8 read in its code page.
    iName->setText(orvik::readableFileName(tagsV2.fileName()));
    // The start of a long path shows first; the user scrolls to the rest.
    iName->setCursorPosition(0);
    iTitle->setCaption(tags.title);
    iArtist->setCaption(tags.artist);
    iAlbum->setCaption(tags.album);
    iYear->setCaption(tags.year);
    iGenre->setCaption(tags.genre);
    iType->setCaption(tags.fileType);
    iSize->setCaption(QString::number(tags.size));
}

void TInfoF::Button1Click() { close(); }

void TInfoF::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormShow();
    orvik::PlainDialog::showEvent(event);
}
