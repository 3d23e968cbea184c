// Runs one test of the current test program in a child process, for behaviour that ends the process or
// needs a different environment (a screen scale factor) from the start.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <utility>
#include <vector>

namespace zelkon::testing {

struct ChildResult {
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString output;
};

// `test` names a (usually DISABLED_) test of this program; `env` adds variables to the child's environment.
inline ChildResult RunChildTest(const QString& test, const std::vector<std::pair<QString, QString>>& env = {},
                                int timeoutMs = 60000) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto& [name, value] : env) environment.insert(name, value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test,
                                                          QStringLiteral("--gtest_also_run_disabled_tests")});
    ChildResult result;
    result.finished = child.waitForFinished(timeoutMs);
    if (!result.finished) child.kill(), child.waitForFinished();
    result.exitCode = child.exitCode();
    result.status = child.exitStatus();
    result.output = QString::fromLocal8Bit(child.readAll());
    return result;
}

}  // namespace zelkon::testing
