// Varnel: encrypts an FTP host, user and password into a "-CONNECT=" option for the agent.
#include "core/Usage.h"
#include "platform/CommandLineWords.h"
#include "token/TokenKey.h"
#include "ui/MessageBoxNotice.h"
#include "ui/MetropolisStyle.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // The program reads no options but the system's --help and --version, answered before
    // any window (and without a display); the toolkit is given none of the words.
    const QStringList words = platform::commandLineWords(argc, argv);
    if (const auto request = platform::infoRequest(words); request != platform::InfoRequest::None) {
        const QString text =
            request == platform::InfoRequest::Help ? varnel::UsageText() : varnel::VersionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    QApplication application(platform::qtArgc(), platform::qtArgv());
    varnel::applyMetropolisUiBlue(application);
    QApplication::setApplicationName(QStringLiteral("Varnel"));

    varnel::MessageBoxNotice notice;
    varnel::TForm1 form(token::ReadTokenKey(QCoreApplication::applicationDirPath()), notice);
    form.show();
    return application.exec();
}
