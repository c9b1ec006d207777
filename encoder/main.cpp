// Varnel: encrypts an FTP host, user and password into a "-CONNECT=" option for the agent.
#include "platform/CommandLineWords.h"
#include "token/TokenKey.h"
#include "ui/MessageBoxNotice.h"
#include "ui/MetropolisStyle.h"
#include "ui/TForm1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The program reads no options; the words only name the program for the toolkit, which
    // is given none of them to interpret.
    platform::commandLineWords(argc, argv);
    QApplication application(platform::qtArgc(), platform::qtArgv());
    varnel::applyMetropolisUiBlue(application);
    QApplication::setApplicationName(QStringLiteral("Varnel"));

    varnel::MessageBoxNotice notice;
    varnel::TForm1 form(token::ReadTokenKey(QCoreApplication::applicationDirPath()), notice);
    form.show();
    return application.exec();
}
