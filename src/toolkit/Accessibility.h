// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>

namespace orvik {

// Makes the toolkit's own controls known to assistive technology for what they are:
//  - SpeedButton: a push button; one that can stay down (a button of a group) is a
//    toggle button (toggleButtonRole()), checkable and checked while down. Its Press
//    action clicks it as the user would (and, for a toggle button, so does Toggle).
//  - Slider: a slider with a value interface counted in its single steps (0..maximum
//    / single step, steps of 1); setting the value moves it as the user's drag would, so
//    its handler runs.
//  - ProgressBar: a progress bar described by how far it is filled ("45 %"), with no
//    value interface (Qt's bridge would give it Increase and Decrease actions).
//  - Picture: a button when a handler takes its clicks (MouseEvents), a graphic
//    otherwise; Label: static text called by its text, or a button when a handler takes
//    its clicks and it has a name of its own. Either has a Press action that clicks it
//    when a handler takes its clicks.
// A window whose class is a plain widget's is a window (a frame), not a filler.
// Every action runs after it has returned to the caller, in the next turn of the event
// loop, so one that opens a modal dialog does not hold the screen reader's call.
// Each control's constructor calls it; calling it again does nothing. Main thread only.
void installAccessibility();

// The role of a toggle button. Qt has none (its AT-SPI bridge calls a checkable button a
// push button, so screen readers never say "pressed"): a role of the player's own is
// taught to the bridge as AT-SPI's toggle button when the first control is made. Where
// there is no such bridge (a platform without AT-SPI) it is the push button's.
QAccessible::Role toggleButtonRole();

} // namespace orvik
