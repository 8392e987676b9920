#include "MqttBroker.h"
#include "Publishing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

// The headless logger publishing to a real broker (mosquitto), started on a free loopback port
// with a configuration of its own, and read by mosquitto_sub.

namespace {

using adc::test::Broker;
using adc::test::freePort;
using adc::test::Subscriber;

/// Runs `program` to its end; its standard error when it fails.
bool run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(20000) && process.exitCode() == 0;
    EXPECT_TRUE(ok) << program.toStdString() << ": " << process.readAllStandardError().data();
    return ok;
}

/// adconverter with no display and no password in its environment, `added` ("NAME=VALUE") put
/// in.
void startProgram(QProcess &program, const QStringList &arguments, const QStringList &added = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ADC_PUBLISH_PASSWORD"}) {
        environment.remove(QLatin1String(name));
    }
    for (const QString &variable : added) {
        environment.insert(variable.section(QLatin1Char('='), 0, 0),
                           variable.section(QLatin1Char('='), 1));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ADC_PROGRAM), arguments);
}

void startHeadless(QProcess &program, const QStringList &arguments, const QStringList &added = {})
{
    startProgram(program, QStringList{QStringLiteral("--headless")} + arguments, added);
}

/// The rows of a recording, the header left out.
QList<QList<QByteArray>> rowsOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QList<QByteArray>> rows;
    for (const QByteArray &line : file.readAll().split('\n').mid(1)) {
        if (!line.isEmpty()) {
            rows << line.split(',');
        }
    }
    return rows;
}

/// "N records published to URL, M not published" of the summary: {N, M}.
std::pair<int, int> publishedOf(const QByteArray &summary)
{
    const QRegularExpressionMatch match =
        QRegularExpression(
            QStringLiteral("; (\\d+) records published to \\S+, (\\d+) not published"))
            .match(QString::fromLocal8Bit(summary));
    EXPECT_TRUE(match.hasMatch()) << summary.data();
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

TEST(PublishBroker, ASubscriberReceivesTheRecordsOfTheRecordingInOrderWithEqualValues)
{
    Broker broker;
    ASSERT_TRUE(broker.start());
    Subscriber subscriber(broker.port, QStringLiteral("lab/#"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QProcess logger;
    startHeadless(logger, {"--demo", "--mode", "int", "--record", path, "--count", "40",
                           "--publish", broker.url()});
    // Records arrive as they are taken (40 take about three seconds), not at the end.
    ASSERT_TRUE(subscriber.waitFor(R"("count":5,)"));
    QElapsedTimer rest;
    rest.start();
    ASSERT_TRUE(logger.waitForFinished(30000));
    EXPECT_GT(rest.elapsed(), 1000) << "the records came at the end";
    const QByteArray summary = logger.readAllStandardError();
    EXPECT_EQ(logger.exitCode(), 0) << summary.data();
    // The goodbye follows the last record.
    ASSERT_TRUE(subscriber.waitFor(R"("state":"offline")"));

    const QList<QList<QByteArray>> rows = rowsOf(path);
    const QList<QJsonObject> records = subscriber.records("lab/b1/records");
    ASSERT_EQ(rows.size(), 40);
    ASSERT_EQ(records.size(), rows.size()) << summary.data();
    EXPECT_EQ(publishedOf(summary), std::make_pair(40, 0));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].join(',').toStdString());
        const QJsonObject &record = records[i];
        const QList<QByteArray> &row = rows[i];
        // One stamp per record, read once for every output.
        EXPECT_EQ(record["time"].toString().toLatin1(), row[0]);
        EXPECT_EQ(record["seconds"].toDouble(), row[1].toDouble());
        EXPECT_EQ(record["run"].toInteger(), row[2].toLongLong());
        EXPECT_EQ(record["mode"].toString().toLatin1(), row[3]);
        EXPECT_EQ(record["count"].toInteger(), row[4].toLongLong());
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(record[QStringLiteral("ch%1").arg(k)].toDouble(), row[5 + k].toDouble());
        }
    }
    QList<QByteArray> status = subscriber.payloads("lab/b1/status");
    // A connection made before the run's Start says "online" without a mode first.
    if (status.size() == 3 && QJsonDocument::fromJson(status[0]).object()["mode"].isNull()) {
        status.removeFirst();
    }
    ASSERT_EQ(status.size(), 2);
    const QJsonObject online = QJsonDocument::fromJson(status[0]).object();
    EXPECT_EQ(online["state"].toString(), QStringLiteral("online"));
    EXPECT_EQ(online["mode"].toString(), QStringLiteral("INT"));
    EXPECT_TRUE(online["port"].toString().startsWith(QStringLiteral("/dev/"))) << status[0].data();
}

TEST(PublishBroker, ABrokerDownAtStartOrRestartedDuringARunIsConnectedToAndNoRowIsLost)
{
    Broker broker;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QProcess logger;
    startHeadless(logger, {"--demo", "--baud", "115200", "--mode", "int", "--record", path,
                           "--count", "2000", "--publish", broker.url()});
    // Down at the start: tried again after a second, then two.
    logger.waitForFinished(500);
    ASSERT_TRUE(broker.start());
    int lastBefore = 0;
    {
        Subscriber before(broker.port, QStringLiteral("lab/b1/records"));
        ASSERT_TRUE(before.waitFor("lab/b1/records {"));
        broker.kill();
        lastBefore = before.records("lab/b1/records").back()["count"].toInt();
    }
    logger.waitForFinished(1500);
    ASSERT_TRUE(broker.start());
    Subscriber after(broker.port, QStringLiteral("lab/b1/#"));
    // Told again that it is online, since the broker kept nothing.
    EXPECT_TRUE(after.waitFor(R"("state":"online")"));
    ASSERT_TRUE(logger.waitForFinished(30000));
    const QByteArray summary = logger.readAllStandardError();
    EXPECT_EQ(logger.exitCode(), 0) << summary.data();
    EXPECT_EQ(rowsOf(path).size(), 2000);
    ASSERT_TRUE(after.waitFor(R"("state":"offline")"));
    const QList<QJsonObject> records = after.records("lab/b1/records");
    ASSERT_FALSE(records.isEmpty());
    EXPECT_GT(records.front()["count"].toInt(), lastBefore);
    EXPECT_EQ(records.back()["count"].toInt(), 2000);
    const auto [published, dropped] = publishedOf(summary);
    EXPECT_EQ(published + dropped, 2000);
    EXPECT_GT(dropped, 0) << "the records of the gaps";
    EXPECT_GE(published, records.size());
}

TEST(PublishBroker, AWrongPasswordAndAnUntrustedCertificateAreEachToldOnce)
{
    Broker probe; // only for its folder
    const QString folder = probe.dir.path();
    const QString openssl = QStringLiteral("openssl");
    ASSERT_TRUE(run(openssl,
                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                     "ca.crt", "-days", "1", "-subj", "/CN=AD Converter test CA"},
                    folder));
    ASSERT_TRUE(run(openssl,
                    {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                     "server.csr", "-subj", "/CN=127.0.0.1"},
                    folder));
    QFile extensions(probe.dir.filePath(QStringLiteral("san.cnf")));
    ASSERT_TRUE(extensions.open(QIODevice::WriteOnly));
    extensions.write("subjectAltName=IP:127.0.0.1\n");
    extensions.close();
    ASSERT_TRUE(run(openssl,
                    {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "server.crt", "-days", "1", "-extfile", "san.cnf"},
                    folder));
    ASSERT_TRUE(run(QStringLiteral("mosquitto_passwd"), {"-c", "-b", "passwords", "bench", "right"},
                    folder));
    const int tlsPort = freePort();
    const int passwordPort = freePort();
    Broker broker(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n"
                                 "cafile %3/ca.crt\ncertfile %3/server.crt\nkeyfile %3/server.key\n"
                                 "listener %2 127.0.0.1\nallow_anonymous false\n"
                                 "password_file %3/passwords\n")
                      .arg(tlsPort)
                      .arg(passwordPort)
                      .arg(folder));
    ASSERT_TRUE(broker.start());
    QFile wrong(probe.dir.filePath(QStringLiteral("wrong")));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("wrong\n");
    wrong.close();

    struct Case {
        QStringList publish;
        const char *told;      ///< empty: published
        QByteArray input = {}; ///< on standard input, a pipe
    };
    const Case cases[] = {
        {{QStringLiteral("mqtts://127.0.0.1:%1/lab/b1").arg(tlsPort)},
         "/lab/b1 failed (certificate verify failed)"},
        {{QStringLiteral("mqtt://bench@127.0.0.1:%1/lab/b1").arg(passwordPort),
          "--publish-password-file", wrong.fileName()},
         "refused the user name or password (not authorised)"},
        {{QStringLiteral("mqtts://127.0.0.1:%1/lab/b1").arg(tlsPort), "--publish-ca",
          probe.dir.filePath(QStringLiteral("ca.crt"))},
         ""},
        {{QStringLiteral("mqtt://bench@127.0.0.1:%1/lab/b1").arg(passwordPort),
          "--publish-password-file", "-"},
         "",
         "right\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.publish.join(' ').toStdString());
        const QString path = probe.dir.filePath(QStringLiteral("run%1.csv").arg(&c - cases));
        QProcess logger;
        startHeadless(logger, QStringList{"--demo", "--mode", "int", "--record", path, "--count",
                                          "20", "--publish"} +
                                  c.publish);
        logger.write(c.input);
        logger.closeWriteChannel();
        ASSERT_TRUE(logger.waitForFinished(30000));
        const QByteArray text = logger.readAllStandardError();
        EXPECT_EQ(logger.exitCode(), 0) << text.data();
        EXPECT_EQ(rowsOf(path).size(), 20) << "the run goes on";
        const auto [published, dropped] = publishedOf(text);
        EXPECT_EQ(published + dropped, 20);
        if (*c.told != '\0') {
            EXPECT_EQ(text.count(c.told), 1) << text.data();
            EXPECT_EQ(text.count("MQTT broker at"), 1) << text.data();
            EXPECT_EQ(published, 0);
        } else {
            EXPECT_FALSE(text.contains("MQTT broker at")) << text.data();
            EXPECT_GT(published, 0);
        }
    }
}

TEST(PublishBroker, TheLastWillSaysOfflineWhenTheLoggerIsKilled)
{
    Broker broker;
    ASSERT_TRUE(broker.start());
    Subscriber subscriber(broker.port, QStringLiteral("lab/b1/status"));
    QProcess logger;
    startHeadless(logger, {"--demo", "--mode", "mcp", "--publish", broker.url()});
    // "online" is told once the broker is reached and again with the mode once the run starts;
    // the subscriber may see the first or only the retained second.
    ASSERT_TRUE(subscriber.waitFor(R"("mode":"MCP3201")"));
    ::kill(static_cast<pid_t>(logger.processId()), SIGKILL);
    ASSERT_TRUE(logger.waitForFinished(5000));
    ASSERT_TRUE(subscriber.waitFor(R"("state":"offline")"));
    const QList<QByteArray> status = subscriber.payloads("lab/b1/status");
    ASSERT_GE(status.size(), 2);
    const QByteArray &online = status[status.size() - 2];
    EXPECT_TRUE(online.contains(R"("state":"online")") && online.contains(R"("mode":"MCP3201")"))
        << online.data();
    EXPECT_TRUE(status.back().contains(R"("state":"offline")")) << status.back().data();
}

TEST(PublishBroker, WhatNoBrokerTakesIsRefusedAtStartWithOneLine)
{
    QTemporaryDir dir;
    const auto file = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    const QString longPassword = file(QStringLiteral("long"), QByteArray(65536, 'p') + '\n');
    const QString noCertificate = file(QStringLiteral("none.crt"), "not a certificate\n");
    struct Case {
        QStringList arguments;
        QString told;
        QStringList environment = {};
    };
    const QString user = QStringLiteral("mqtt://ann@127.0.0.1/lab");
    const Case cases[] = {
        {{user, "--publish-password-file", "/dev/zero"}, "neither a regular file nor a pipe"},
        {{user, "--publish-password-file", longPassword}, "longer than 65535 bytes"},
        {{"mqtt://127.0.0.1/lab"},
         "ADC_PUBLISH_PASSWORD goes with a user name",
         {"ADC_PUBLISH_PASSWORD=secret"}},
        {{"mqtts://127.0.0.1/lab", "--publish-ca", noCertificate},
         noCertificate + " holds no certificate"},
        {{"mqtt://127.0.0.1/lab\x1b[2J"}, "'mqtt://127.0.0.1/lab\\x1b[2J' has a control character"},
        {{"mqtt://ann:secret@127.0.0.1/lab"}, "'mqtt://ann:***@127.0.0.1/lab' holds a password"},
    };
    QList<QByteArray> told;
    for (const Case &c : cases) {
        QProcess logger;
        startHeadless(logger, QStringList{"--demo", "--mode", "int", "--publish"} + c.arguments,
                      c.environment);
        EXPECT_TRUE(logger.waitForFinished(10000)) << c.told.toStdString();
        EXPECT_EQ(logger.exitCode(), 2) << c.told.toStdString();
        told << logger.readAllStandardError();
        EXPECT_TRUE(told.back().contains(c.told.toUtf8())) << told.back().data();
    }
    // A topic's bytes reach the check as they were given.
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {"-c",
                 "exec \"$0\" --headless --demo --mode int --publish \"$(printf "
                 "'mqtt://127.0.0.1/lab/\\377')\"",
                 ADC_PROGRAM});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 2);
    told << shell.readAllStandardError();
    EXPECT_TRUE(told.back().contains("'mqtt://127.0.0.1/lab/\\xff' has a topic that is not UTF-8"))
        << told.back().data();
    for (const QByteArray &text : told) {
        EXPECT_TRUE(text.startsWith("adconverter: ") && text.count('\n') == 1) << text.data();
        EXPECT_FALSE(text.contains("secret")) << text.data();
    }
}

TEST(PublishBroker, ANameServerThatNeverAnswersHoldsUpNeitherTheEndNorTheSummary)
{
    const QString url = QStringLiteral("mqtt://broker.unanswered.test/lab/%1x");
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        QStringList environment{QStringLiteral("LD_PRELOAD=" ADC_HANGING_LOOKUP),
                                QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:") +
                                    qEnvironmentVariable("ASAN_OPTIONS")};
        QStringList arguments{"--demo", "--publish", url};
        if (headless) {
            arguments = QStringList{"--headless", "--mode", "int"} + arguments;
        } else {
            environment << QStringLiteral("QT_QPA_PLATFORM=offscreen");
        }
        QProcess program;
        startProgram(program, arguments, environment);
        EXPECT_FALSE(program.waitForFinished(1500)) << program.readAllStandardError().data();
        QElapsedTimer ending;
        ending.start();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_LT(ending.elapsed(), 2000);
        EXPECT_EQ(program.exitCode(), 0);
        const QByteArray text = program.readAllStandardError();
        if (headless) {
            EXPECT_TRUE(text.contains("0 records published to "
                                      "mqtt://broker.unanswered.test:1883/lab/%1x, "))
                << text.data();
        }
    }
    // The tooltip's line quotes the URL as given too.
    std::string why;
    QString error;
    const auto publishing = adc::Publishing::create(
        {*adc::PublishTarget::parse(url.toStdString(), why), {}, {}, "/dev/ttyS0"}, error);
    ASSERT_TRUE(publishing) << error.toStdString();
    EXPECT_TRUE(publishing->stateText().startsWith(
        "publishing to mqtt://broker.unanswered.test:1883/lab/%1x: not connected"))
        << publishing->stateText().toStdString();
}

} // namespace
