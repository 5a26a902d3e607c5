// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "toolkit/Application.h"

#include <QTest>

// Like QTEST_MAIN, but under the player's own application object, so the default error
// handler stands under the event loop in tests as it does in the program.
#define ORVIK_TEST_MAIN(TestClass)                                                                                               \
    int main(int argc, char **argv)                                                                                              \
    {                                                                                                                            \
        orvik::Application app(argc, argv);                                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                                 \
        TestClass test;                                                                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                                  \
    }
