// SPDX-License-Identifier: GPL-3.0-or-later
// How the skin's labels paint (the line QLabel paints, the box filled only with a
// background), that every new caption shows, and what a screen reader is told of it.
#include "TestMain.h"
#include "WidgetPainting.h"

#include "toolkit/Fonts.h"
#include "toolkit/Label.h"

#include <QAccessible>
#include <QDir>
#include <algorithm>

using namespace orvik;
using namespace orvik::test;

namespace {

// A plain QLabel set up as orvik::Label sets itself up, with `label`'s font, colours and size:
// what the player's labels showed when QLabel painted them.
QLabel *referenceFor(Label *label, const QColor &background)
{
    auto *reference = new QLabel(label->parentWidget());
    reference->setTextFormat(Qt::PlainText);
    reference->setWordWrap(false);
    reference->setMargin(0);
    reference->setIndent(0);
    reference->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    reference->setFont(label->font());
    reference->setPalette(label->palette());
    reference->setAutoFillBackground(background.isValid());
    reference->setGeometry(label->geometry());
    reference->setEnabled(label->isEnabled());
    return reference;
}

// The accessibility events sent while one is alive, as a screen reader's bridge gets them.
struct AccessibleEvents {
    AccessibleEvents()
    {
        received().clear();
        previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            received().append({event->object(), event->type()});
        });
        QAccessible::setActive(true);
    }
    ~AccessibleEvents()
    {
        QAccessible::setActive(false);
        QAccessible::installUpdateHandler(previous);
    }
    static QList<std::pair<QObject *, QAccessible::Event>> &received()
    {
        static QList<std::pair<QObject *, QAccessible::Event>> events;
        return events;
    }
    qsizetype count(QObject *object, QAccessible::Event type) const
    {
        return std::count(received().cbegin(), received().cend(), std::make_pair(object, type));
    }
    QAccessible::UpdateHandler previous = nullptr;
};

} // namespace

class LabelsTest : public QObject {
    Q_OBJECT

private slots:
    // ---- Label --------------------------------------------------------------------------

    void labelFillsItsBoxOnlyWithABackground_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::newRow("transparent") << QColor();
        QTest::newRow("box blue") << QColor(0, 128, 255);
    }
    void labelFillsItsBoxOnlyWithABackground()
    {
        QFETCH(QColor, background);
        auto panel = parentPanel();
        auto *label = new Label(panel.get(), QStringLiteral("0:00"));
        label->resize(33, 20);
        label->setBackground(background);
        label->setTextColor(Qt::black);
        const QImage shown = render(label);
        QCOMPARE(shown.pixelColor(32, 19), background.isValid() ? background : kParent);
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 33; ++x)
                ink += qGray(shown.pixel(x, y)) < 40;
        QVERIFY(ink > 5);
    }

    // The label shows the line a plain QLabel set up the same way shows: the player's fonts
    // and boxes, captions that fit and that run past the box, Cyrillic, line breaks, tabs,
    // right-to-left text, characters of another font, a disabled label, at pixel ratios 1
    // and 2. Later captions follow the first (as the elapsed time's ticks do), each compared
    // in turn, among them pairs that a font kerns or joins; with a later font, the later
    // captions are painted again in it.
    void labelPaintsTheLineQLabelPaints_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<QFont>("laterFont");
        const QFont elapsed = fonts::pixelFont(QStringLiteral("Tahoma"), 13, true);
        const QFont title = fonts::pixelFont(QStringLiteral("Arial"), 13);
        const QFont body = fonts::pixelFont(QStringLiteral("Tahoma"), 12);
        const QFont strip = fonts::pixelFont(QStringLiteral("Tahoma"), 11);
        // Liberation Sans (the stand-in for Tahoma and Arial here) kerns "AV", "To" and
        // " A" at 13 px, and not "Wa"; DejaVu Sans kerns "Wa" and joins "fi", "ff", "fl" and
        // "ffi" into ligatures.
        const QFont liberation = fonts::pixelFont(QStringLiteral("Liberation Sans"), 13);
        const QFont dejaVu = fonts::pixelFont(QStringLiteral("DejaVu Sans"), 13);
        const QFont dejaVuBold = fonts::pixelFont(QStringLiteral("DejaVu Sans"), 13, true);
        const QColor box(0, 128, 255);
        const QColor none;
        const QColor ink = QPalette().color(QPalette::WindowText);
        const QColor black(Qt::black);
        const QSize time(33, 20);
        const QSize titleBox(313, 16);
        const auto row = [](const char *name, const QFont &font, QSize size, const QColor &background, const QColor &text,
                            const QString &caption, bool enabled, const QStringList &later = {},
                            const QFont &laterFont = QFont()) {
            QTest::newRow(name) << font << size << background << text << caption << enabled << later
                                << (laterFont == QFont() ? font : laterFont);
        };
        row("elapsed 0:00", elapsed, time, box, black, "0:00", true);
        row("elapsed 9:59", elapsed, time, box, black, "9:59", true);
        row("elapsed 59:59", elapsed, time, box, black, "59:59", true);
        row("elapsed 123:45, past the box", elapsed, time, box, black, "123:45", true);
        row("elapsed, empty", elapsed, time, box, black, "", true);
        row("duration, Cyrillic", body, QSize(113, 14), none, black, "Длительность: 3:25", true);
        row("counter", body, QSize(40, 14), none, black, "12/345", true);
        row("counter, padded", body, QSize(40, 14), none, black, "  7/ 12", true);
        row("title", title, titleBox, box, ink, "The Orvik Players - Lazy Afternoon (1988)", true);
        row("title, Cyrillic past the box", title, titleBox, box, ink,
            "Оркестр Орвик — Ленивый полдень, запись концерта в летнем саду, 1988 год", true);
        row("title, an ampersand and a trailing space", title, titleBox, box, ink, "Rock & Roll (live) ", true);
        row("title, accents and a combining mark", title, titleBox, box, ink, QStringLiteral("Café Ñandú – Déja\u0300 vu"), true);
        row("window strip", strip, QSize(89, 13), none, QColor(Qt::white), "Orvik Media Player", true);
        row("minus", fonts::pixelFont(QStringLiteral("Tahoma"), 15, true), QSize(6, 18), none, black, "-", true);
        row("plus", elapsed, QSize(11, 16), none, black, "+", true);
        row("track information", fonts::dialogFont(), QSize(100, 13), none, ink, "Исполнитель - ", true);
        row("two lines", title, titleBox, box, ink, "Трек\n2", true);
        row("a tab", title, titleBox, box, ink, "Трек\t2", true);
        row("right to left", title, titleBox, box, ink, "שלום 1:00", true);
        row("another font's characters", title, titleBox, box, ink, QStringLiteral("Tokyo 東京 \U0001F3B5"), true);
        row("disabled", elapsed, time, box, black, "0:00", false);
        // Captions that change, as the elapsed time and the marquee do.
        row("elapsed, ticking", elapsed, time, box, black, "0:00", true,
            {"0:01", "0:02", "0:03", "0:10", "1:59", "10:00", "0:00", "99:59"});
        row("elapsed, new characters among learned ones", elapsed, time, box, black, "0:00", true,
            {"0:01", "0:02", "-0:02", "x:01", "0:0x", "-x:-0", "1:11"});
        row("kerned pairs, Liberation Sans", liberation, titleBox, box, ink, "To Wa", true,
            {"aW oT", "To Wa", "Wa To", "AV To", "VA", "AVA", "VAT", "To A", "aWa"});
        row("ligatures and kerning, DejaVu Sans", dejaVu, titleBox, box, ink, "fi ff", true,
            {"if ff", "fi", "ff", "iff", "ffi", "fl", "lf", "Wa", "aW", "Waffle fields"});
        row("a title that comes round", title, titleBox, box, ink, "The Orvik Players   *** ", true,
            {"he Orvik Players   *** T", "e Orvik Players   *** Th", "Players   *** The Orvik ", "s   *** The Orvik Player",
             "*** The Orvik Players   "});
        row("elapsed, then another font", elapsed, time, box, black, "0:00", true, {"0:01", "0:02", "1:02", "2:10"}, dejaVuBold);
        row("kerned pairs, then a font that joins them", liberation, titleBox, box, ink, "office fifty", true,
            {"fifty office", "office fifty", "offi cefi"}, dejaVu);
    }
    void labelPaintsTheLineQLabelPaints()
    {
        QFETCH(QFont, font);
        QFETCH(QSize, size);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(QStringList, later);
        QFETCH(QFont, laterFont);
        auto panel = parentPanel();
        panel->resize(400, 60);
        auto *label = new Label(panel.get(), caption);
        label->setGeometry(QRect(QPoint(4, 4), size));
        label->setBackground(background);
        label->setFont(font);
        label->setTextColor(text);
        label->setEnabled(enabled);
        QLabel *reference = referenceFor(label, background);
        reference->setText(caption);
        label->ensurePolished();
        QCOMPARE(label->caption(), caption);
        // Read through a QLabel, as Qt's own code reads it.
        QCOMPARE(static_cast<QLabel *>(label)->text(), caption);
        const auto compare = [&] {
            for (qreal ratio : {1.0, 2.0}) {
                const QImage drawn = render(label, ratio);
                const QImage expected = render(reference, ratio);
                if (drawn != expected) {
                    drawn.save(QDir::temp().filePath(QStringLiteral("label-drawn.png")));
                    expected.save(QDir::temp().filePath(QStringLiteral("label-expected.png")));
                }
                QVERIFY2(drawn == expected,
                         qPrintable(QStringLiteral("\"%1\" at pixel ratio %2").arg(label->caption()).arg(ratio)));
            }
        };
        compare();
        if (QTest::currentTestFailed())
            return;
        const auto paintLater = [&] {
            for (const QString &next : later) {
                label->setCaption(next);
                reference->setText(next);
                compare();
                if (QTest::currentTestFailed())
                    return;
            }
        };
        paintLater();
        if (laterFont != font && !QTest::currentTestFailed()) {
            label->setFont(laterFont);
            reference->setFont(laterFont);
            paintLater();
        }
    }

    // Each new caption of a shown label reaches the window: the fault to catch is a caption
    // that is kept but never painted, or a line of the last one that stays behind.
    void labelShowsEveryNewCaption()
    {
        auto panel = parentPanel();
        auto *label = new Label(panel.get(), QStringLiteral("0:00"));
        label->setGeometry(10, 10, 33, 20);
        label->setBackground(QColor(0, 128, 255));
        label->setFont(fonts::pixelFont(QStringLiteral("Tahoma"), 13, true));
        label->setTextColor(Qt::black);
        auto *transparent = new Label(panel.get(), QStringLiteral("0/0"));
        transparent->setGeometry(10, 40, 60, 14);
        transparent->setFont(fonts::pixelFont(QStringLiteral("Tahoma"), 12));
        QLabel *reference = referenceFor(label, QColor(0, 128, 255));
        reference->move(100, 10);
        QLabel *transparentReference = referenceFor(transparent, QColor());
        transparentReference->move(100, 40);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        const auto shown = [&](QWidget *widget) {
            const QImage window = QGuiApplication::primaryScreen()->grabWindow(panel->winId()).toImage();
            return window.copy(widget->geometry()).convertToFormat(QImage::Format_RGB32);
        };
        const QStringList captions{"0:01", "0:02", "Трек\n2", "0:03", "", "10:00", "a\tb", "", "59:59"};
        for (const QString &caption : captions) {
            PaintCounter paints(label);
            label->setCaption(caption);
            reference->setText(caption);
            transparent->setCaption(caption);
            transparentReference->setText(caption);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY2(paints.count > 0, qPrintable(caption));
            QVERIFY2(shown(label) == shown(reference), qPrintable(caption));
            QVERIFY2(shown(transparent) == shown(transparentReference), qPrintable(caption));
        }
        // Disabled, the caption in the disabled colours; enabled again, in its own.
        for (bool enabled : {false, true}) {
            label->setEnabled(enabled);
            reference->setEnabled(enabled);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCOMPARE(label->caption(), QStringLiteral("59:59"));
            QVERIFY(shown(label) == shown(reference));
        }
    }

    // A screen reader hears a label's new caption as QLabel announced it: the name of a
    // label without a name of its own changes; a named one ("Тише") says nothing.
    void labelAnnouncesItsNewCaption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("announced");
        QTest::newRow("elapsed time") << ""
                                      << "0:00"
                                      << "0:01" << 1;
        QTest::newRow("to two lines") << ""
                                      << "0:00"
                                      << "Трек\n2" << 1;
        QTest::newRow("from two lines") << ""
                                        << "Трек\n2"
                                        << "0:01" << 1;
        QTest::newRow("a named label") << "Тише"
                                       << "-"
                                       << "--" << 0;
    }
    void labelAnnouncesItsNewCaption()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, caption);
        QFETCH(int, announced);
        auto panel = parentPanel();
        auto *label = new Label(panel.get(), from);
        label->setGeometry(10, 10, 33, 20);
        label->setAccessibleName(name);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        const AccessibleEvents events;
        // Qt's bridge to the accessibility bus comes up once the bus answers.
        if (qEnvironmentVariableIsSet("ORVIK_TEST_SCREEN_READER"))
            QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
        else if (!QAccessible::isActive())
            QSKIP("no screen reader here: toolkit_labels_screenreader runs this with one");
        label->setCaption(caption);
        label->setCaption(caption); // the same caption again: no news
        QCOMPARE(events.count(label, QAccessible::NameChanged), announced);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(accessible->text(QAccessible::Name), name.isEmpty() ? caption : name);
    }
};

ORVIK_TEST_MAIN(LabelsTest)
#include "tst_labels.moc"
