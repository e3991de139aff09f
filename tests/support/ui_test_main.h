#pragma once

#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/key_router.h"

#include <QApplication>
#include <QTest>

// A QtTest main for widget tests: the application carries the program's theme (fonts, palette,
// style sheet), key router and dialog Enter rule, so the widgets under test look, measure and
// take keys as they do in the program.
#define POS_UI_TEST_MAIN(TestObject)                  \
    int main(int argc, char** argv)                   \
    {                                                 \
        QApplication app(argc, argv);                 \
        AppTheme::apply(app);                         \
        KeyRouter::install();                         \
        installDialogEnterRule();                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);      \
        TestObject tc;                                \
        QTEST_SET_MAIN_SOURCE_PATH                    \
        return QTest::qExec(&tc, argc, argv);         \
    }
