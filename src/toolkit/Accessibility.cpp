// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include <algorithm>
#include <climits>

#include "Label.h"
#include "MouseEvents.h"
#include "Picture.h"
#include "ProgressBar.h"
#include "Slider.h"
#include "SpeedButton.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>

// Qt 6.4's bridge to AT-SPI reports every button as a push button: its table of roles
// learns the toggle button here (Accessibility.h).
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qspi_constant_mappings_p.h>
#include <QtGui/private/qspiaccessiblebridge_p.h>
#include <qpa/qplatformintegration.h>

namespace orvik {

namespace {

// An action returns to the screen reader before it runs, as a Qt button's animated
// click does: a command that opens a modal dialog would otherwise hold the reader's
// call until it timed out.
template <class Object, class Action> void later(Object *object, Action action)
{
    QTimer::singleShot(0, object, [guard = QPointer<Object>(object), action] {
        if (guard && guard->isEnabled())
            action(guard.data());
    });
}

constexpr QAccessible::Role kToggleButton = QAccessible::Role(0xfff0);
bool bridgeKnowsToggleButtons = false;

void teachBridgeToggleButtons()
{
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    auto *bridge = integration ? dynamic_cast<QSpiAccessibleBridge *>(integration->accessibility()) : nullptr;
    if (!bridge)
        return;
    auto &roles = const_cast<QSpiAccessibleBridge::SpiRoleMapping &>(bridge->spiRoleNames());
    const QString name = QStringLiteral("toggle button");
    roles.insert(kToggleButton, RoleNames(ATSPI_ROLE_TOGGLE_BUTTON, name, name));
    bridgeKnowsToggleButtons = true;
}

class SpeedButtonAccessible final : public QAccessibleWidget {
public:
    explicit SpeedButtonAccessible(SpeedButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::Role role() const override { return button()->canStayDown() ? toggleButtonRole() : QAccessible::Button; }

    QAccessible::State state() const override
    {
        // A button that can stay down is announced as checkable with its checked state, while
        // others only report being pressed for the moment.
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->canStayDown()) {
            s.checkable = true;
            s.checked = button()->isDown();
        } else {
            s.pressed = button()->isDown();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        // Press comes first as the main action. The base class's names follow, so general actions
        // such as taking the focus remain available.
        QStringList names{pressAction()};
        if (button()->canStayDown())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (!widget()->isEnabled())
            return;
        if (name == pressAction() || (name == toggleAction() && button()->canStayDown()))
            later(button(), [](SpeedButton *b) { b->click(); });
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // The cast holds because accessibleFor makes this adapter only for objects of that class.
    SpeedButton *button() const { return static_cast<SpeedButton *>(widget()); }
};

class SliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(Slider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // In single steps: the seek slider's value is in seconds, as the user counts them.
    QVariant currentValue() const override { return slider()->position() / slider()->singleStep(); }
    void setCurrentValue(const QVariant &value) override
    {
        if (widget()->isEnabled())
            slider()->moveTo(int(std::clamp<qlonglong>(value.toLongLong(), 0, INT_MAX / slider()->singleStep()))
                             * slider()->singleStep());
    }
    QVariant maximumValue() const override { return slider()->maximum() / slider()->singleStep(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    Slider *slider() const { return static_cast<Slider *>(widget()); }
};

// A position bar has no value interface: Qt's bridge would give it Increase and Decrease
// actions that do nothing. It describes how far the bar is filled instead.
class ProgressBarAccessible final : public QAccessibleWidget {
public:
    explicit ProgressBarAccessible(ProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
            return QAccessibleWidget::text(t);
        const qint64 range = bar()->maximum() - bar()->minimum();
        const qint64 percent = range > 0 ? (bar()->position() - bar()->minimum()) * 100 / range : 0;
        return QStringLiteral("%1 %").arg(percent);
    }

private:
    ProgressBar *bar() const { return static_cast<ProgressBar *>(widget()); }
};

// A picture or a label of the skin that a handler takes clicks from (the strip's menu,
// minimise and close pictures; the title, "-" and "+") has a Press action that clicks it.
class ClickableAccessible final : public QAccessibleWidget {
public:
    ClickableAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // A picture's handlers come after it is made: it is a button once one takes its clicks.
    // So is a label that takes clicks and is named for what it does ("-" is "Тише"); one
    // that is called by its text (the title) stays text.
    QAccessible::Role role() const override
    {
        const QAccessible::Role own = QAccessibleWidget::role();
        if (!events() || !events()->takesClicks())
            return own;
        if (own == QAccessible::Graphic || !widget()->accessibleName().isEmpty())
            return QAccessible::Button;
        return own;
    }

    QString text(QAccessible::Text t) const override
    {
        // A label without a name of its own is called by its text, as the user reads it.
        QString own = QAccessibleWidget::text(t);
        // Only the name falls back to the caption. The "-" label, for one, has an accessible name
        // and keeps it, while the elapsed time is read out as it stands, such as "0:00".
        if (t == QAccessible::Name && own.isEmpty())
            if (auto *label = qobject_cast<const Label *>(widget()))
                return label->caption();
        return own;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (events() && events()->takesClicks())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && widget()->isEnabled() && events() && events()->takesClicks())
            later(widget(), [](QWidget *w) {
                if (MouseEvents *e = MouseEvents::existing(w))
                    e->click();
            });
        else
            QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // May be null for a widget without mouse handling, so callers test it before use.
    MouseEvents *events() const { return MouseEvents::existing(widget()); }
};

QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    // A window made of a plain widget (the player's main and playlist windows) is a frame
    // to a screen reader, as a dialog is a dialog: Qt would call it a filler.
    if (className == QLatin1String("QWidget") && static_cast<QWidget *>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String("orvik::Picture"))
        return new ClickableAccessible(static_cast<QWidget *>(object), QAccessible::Graphic);
    if (className == QLatin1String("orvik::Label"))
        return new ClickableAccessible(static_cast<QWidget *>(object), QAccessible::StaticText);
    if (className == QLatin1String("orvik::SpeedButton"))
        return new SpeedButtonAccessible(static_cast<SpeedButton *>(object));
    if (className == QLatin1String("orvik::Slider"))
        return new SliderAccessible(static_cast<Slider *>(object));
    if (className == QLatin1String("orvik::ProgressBar"))
        return new ProgressBarAccessible(static_cast<ProgressBar *>(object));
    return nullptr;
}

} // namespace

QAccessible::Role toggleButtonRole() { return bridgeKnowsToggleButtons ? kToggleButton : QAccessible::Button; }

void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(accessibleFor);
    teachBridgeToggleButtons();
}

} // namespace orvik
