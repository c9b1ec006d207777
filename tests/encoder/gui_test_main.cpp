// GoogleTest main for the encoder window: a widget application on the offscreen platform,
// with the program's own look applied as the program does.
#include "ui/MetropolisStyle.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    varnel::applyMetropolisUiBlue(application);
    QApplication::setApplicationName(QStringLiteral("Varnel"));
    return RUN_ALL_TESTS();
}
