// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace orvik {

// Makes the toolkit's own controls known to assistive technology for what they are:
//  - SpeedButton: a push button; one that can stay down (a button of a group, or with
//    all-up allowed) is checkable and checked while down, which screen readers read as a
//    toggle button. Its Press action clicks it as the user would (and, for a checkable
//    one, so does Toggle).
//  - Slider: a slider with a value interface (0..maximum, steps of 1); setting the
//    value moves it as the user's drag would, so its handler runs.
//  - ProgressBar: a progress bar with a read-only value interface.
//  - Picture: a button when a handler takes its clicks (MouseEvents), a graphic
//    otherwise; Label: static text called by its text. Either has a Press action that
//    clicks it when a handler takes its clicks.
// Each control's constructor calls it; calling it again does nothing. Main thread only.
void installAccessibility();

} // namespace orvik
