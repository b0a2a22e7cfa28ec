#pragma once

#include "ChildProcess.h"
#include "FreePortPicker.h"
#include "ProxySide.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace Norvane::CoreBenchmark {

// Debian's v2ray run on the stand-in's own translation of the document, its SOCKS and HTTP
// inbounds on loopback ports picked here: the floor the stand-in's mixed port is held to.
class V2RayAlone
{
public:
    static constexpr const char *kProgram = "/usr/bin/v2ray";

    // `stem` names its files in the folder.
    explicit V2RayAlone(QString stem = QStringLiteral("v2ray-alone"))
        : m_stem(std::move(stem))
    {
    }

    bool start(const QByteArray &document, FreePortPicker *ports, const QString &folder, std::string *error);
    const ProxySide &side() const { return m_side; }

private:
    QString m_stem;
    ChildProcess m_process;
    ProxySide m_side;
};

} // namespace Norvane::CoreBenchmark
