// Asks for the user's runtime folder as the client does, for that folder's suite when the user
// is another than the suite's: prints "folder:PATH" or "error:REASON" on standard output.
#include "platform/files/UserRuntimeFolder.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString error;
    const QString folder = Norvane::Platform::userRuntimeFolder(&error);
    const QByteArray line = folder.isEmpty() ? "error:" + error.toUtf8() : "folder:" + folder.toUtf8();
    std::fputs(line.constData(), stdout);
    return 0;
}
