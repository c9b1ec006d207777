#include "ui/MetropolisStyle.h"

#include <QApplication>
#include <QFile>

static void initVarnelResources()
{
    // Resources of a static library must be registered by name before first use.
    Q_INIT_RESOURCE(varnel);
}

namespace varnel {

void applyMetropolisUiBlue(QApplication& application)
{
    initVarnelResources();
    QFile sheet(QStringLiteral(":/varnel/metropolis-ui-blue.qss"));
    if (sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        application.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

} // namespace varnel
