/*
 * Runs v2ray alone on the translation of a document. The translator takes its ports from the
 * picker, the result is written as the stem's .json file in the folder, and v2ray is started on it
 * with its log in the stem's .log file. The side is set only once both the SOCKS and the HTTP port
 * of the mixed fronted port listen.
 */
#include "V2RayAlone.h"

#include "proxycore/V2RayConfigTranslator.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>

using Norvane::Platform::FrontedPort;
using Norvane::Platform::V2RayConfigTranslator;
using Norvane::Platform::V2RayTranslation;

namespace Norvane::CoreBenchmark {

bool V2RayAlone::start(const QByteArray &document, FreePortPicker *ports, const QString &folder, std::string *error)
{
    const V2RayTranslation translation = V2RayConfigTranslator::translate(document, [ports] { return ports->pick(); });
    if (!translation.error.isEmpty()) {
        *error = "the document was refused: " + translation.error.toStdString();
        return false;
    }
    // Only the first mixed fronted port is used; its two ports become the side's.
    const auto mixed = std::find_if(translation.fronted.begin(), translation.fronted.end(),
                                     [](const FrontedPort &port) { return port.isMixed(); });
    if (mixed == translation.fronted.end()) {
        *error = "the document has no mixed port";
        return false;
    }
    const QString configPath = folder + QLatin1Char('/') + m_stem + QStringLiteral(".json");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(QJsonDocument(translation.config).toJson()) < 0) {
        *error = "cannot write " + configPath.toStdString() + ": " + config.errorString().toStdString();
        return false;
    }
    config.close();
    if (!m_process.start({kProgram, "-config", configPath.toStdString()},
                         (folder + QLatin1Char('/') + m_stem + QStringLiteral(".log")).toStdString(), error)
        || !m_process.waitUntilListening({mixed->socksPort, mixed->httpPort}, 15000, error))
        return false;
    // Here v2ray is the started process itself, so its pid fills both pid places of the side.
    m_side = {"v2ray alone", mixed->socksPort, mixed->httpPort, m_process.pid(), m_process.pid()};
    return true;
}

} // namespace Norvane::CoreBenchmark
