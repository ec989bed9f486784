// SPDX-License-Identifier: GPL-3.0-or-later
// The store's sender against a fake store that fails on command: away, 503, a hang, garbage,
// a huge answer, 401, 400 for one statement, 409. Every statement ends up stored exactly
// once, kept in the spool, or in the rejected file; standard error gets one line when
// sending stops and one when it caught up, and never the secret.
#include "record/Spool.h"
#include "record/StoreSender.h"
#include "record/StoreSettings.h"
#include "support/FakeStore.h"
#include "support/Bounds.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

using namespace std::chrono_literals;
using Fault = FakeStore::Fault;

namespace {

const QByteArray Authorization = "Basic " + QByteArray("key:sekrit-123").toBase64();
// How long the sender waits for an answer before it gives the request up.
constexpr std::chrono::milliseconds kTimeout = bounds::Scaled(400ms);

QString Id(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

QJsonObject Statement(int n, const QString& result = QStringLiteral("○"))
{
    return {{"id", Id(n)},
            {"verb", QJsonObject{{"id", "http://adlnet.gov/expapi/verbs/answered"}}},
            {"object", QJsonObject{{"id", QStringLiteral("https://example.jp/levels/1/problems/%1").arg(n)}}},
            {"result", QJsonObject{{"response", result}}},
            {"timestamp", "2024-05-01T10:00:00.000+09:00"}};
}

struct Rig
{
    QTemporaryDir home;
    const QString folder = home.filePath("lrs");
    FakeStore store;
    std::mutex m;
    QStringList said;
    std::unique_ptr<StoreSender> sender;

    void Start()
    {
        auto spool = std::make_unique<Spool>();
        QString error;
        QVERIFY2(spool->Open(folder, &error), qPrintable(error));
        sender = std::make_unique<StoreSender>(
            StoreSender::Settings{.endpoint = store.Endpoint(), .authorization = Authorization, .firstRetry = 20ms,
                                  .lastRetry = 160ms, .timeout = kTimeout, .maxAnswer = 1 << 16,
                                  .say = [this](const QString& line) {
                                      std::lock_guard lock(m);
                                      said << line;
                                  }},
            std::move(spool));
    }
    int Said(const QString& part)
    {
        std::lock_guard lock(m);
        return int(said.filter(part).size());
    }
    int Times(int n)
    {
        return store.With([n](FakeStore::State& s) { return s.times.value(Id(n)); });
    }
    // What the next run would find in the spool.
    size_t InSpool()
    {
        Spool next;
        QString error;
        return next.Open(folder, &error) ? next.Adopt().size() : 99;
    }
};

} // namespace

class StoreSenderTest : public QObject
{
    Q_OBJECT
private slots:
    void settings_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("homePage");
        QTest::addColumn<QString>("problem");
        const QString school = "https://school.example.jp/";
        QTest::newRow("https") << "https://lrs.example.jp/xapi" << school << "";
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/xAPI/" << school << "";
        QTest::newRow("http to localhost") << "http://localhost/xAPI/" << school << "";
        QTest::newRow("http to [::1]") << "http://[::1]:9000/xAPI/" << school << "";
        QTest::newRow("plain http elsewhere") << "http://lrs.example.jp/" << school << "plain http://";
        QTest::newRow("ftp") << "ftp://lrs.example.jp/" << school << "is not an https:// address";
        QTest::newRow("no scheme") << "lrs.example.jp/xapi" << school << "is not an https:// address";
        QTest::newRow("secret in the address") << "https://key:sekrit-123@lrs.example.jp/" << school
                                               << "holds a user name or password";
        QTest::newRow("homePage no IRI") << "https://lrs.example.jp/" << "school example" << "lrs/homePage \"school";
        QTest::newRow("no homePage") << "https://lrs.example.jp/" << "" << "lrs/homePage is not set";
    }
    void settings()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, homePage);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QSettings ini(dir.filePath("porome.ini"), QSettings::IniFormat);
        for (const auto& [key, value] : {std::pair{"endpoint", endpoint}, {"key", "key"}, {"secret", "sekrit-123"},
                                         {"homePage", homePage}})
            ini.setValue(QStringLiteral("lrs/") + key, value);
        const StoreSettings s = StoreSettings::Read(ini);
        const QString said = s.Problem();
        QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));
        QVERIFY(!said.contains("sekrit"));
        QCOMPARE(s.Authorization(), Authorization);
        if (problem.isEmpty())
            QVERIFY(s.endpoint.path().endsWith('/'));
    }

    // Three statements meet the fault, two more come while it lasts, then the store is back.
    void fault_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("cause");   // in the one stop line; empty for none
        QTest::addColumn<bool>("strict");     // a repeated id gets 409 even with the same content
        QTest::addColumn<int>("refused");     // the statement answered with 400
        QTest::addColumn<int>("seeded");      // the statement the store has with other content
        QTest::newRow("down") << Fault::Down << "Connection refused" << false << 0 << 0;
        QTest::newRow("503") << Fault::Unavailable << "HTTP 503" << false << 0 << 0;
        QTest::newRow("hang") << Fault::Hang << QString("no answer within %1 s").arg(double(kTimeout.count()) / 1000)
                              << false << 0 << 0;
        QTest::newRow("garbage") << Fault::Garbage << "does not take statements" << false << 0 << 0;
        QTest::newRow("huge answer") << Fault::Huge << "longer than 65536 bytes" << false << 0 << 0;
        QTest::newRow("stored, answer lost, then 409") << Fault::StoreThenHang << "no answer" << true << 0 << 0;
        QTest::newRow("409 with other content") << Fault::None << "" << false << 0 << 2;
        QTest::newRow("400 for one") << Fault::None << "" << false << 3 << 0;
        QTest::newRow("401") << Fault::Unauthorized << "refuses the key and secret (HTTP 401" << false << 0 << 0;
    }
    void fault()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, cause);
        QFETCH(bool, strict);
        QFETCH(int, refused);
        QFETCH(int, seeded);
        Rig rig;
        rig.store.SetFault(fault);
        rig.store.With([&](FakeStore::State& s) {
            s.strict = strict;
            if (refused)
                s.refused << Id(refused);
            if (seeded)
                s.stored.insert(Id(seeded), Statement(seeded, "×"));
        });
        rig.Start();
        for (int n = 1; n <= 5; ++n) {
            rig.sender->Add(Statement(n));
            if (n == 3 && !cause.isEmpty())
                EVENT_COMPARE(rig.Said(cause), 1);
        }
        if (!cause.isEmpty()) {
            // The end of the program does not wait out the fault; what is left stays.
            QElapsedTimer t;
            t.start();
            rig.sender->Finish(bounds::Scaled(3s));
            QVERIFY(t.elapsed() < bounds::ScaledMs(2000));
            QCOMPARE(rig.Said("statements for the learning record store wait in"), 1);
        }
        if (fault == Fault::Unauthorized) {
            QCOMPARE(rig.Said("5 statements for the learning record store wait in"), 1);
            rig.sender.reset();
            QCOMPARE(rig.InSpool(), size_t(5));
            rig.store.SetFault(Fault::None);
            rig.Start();   // the next run, with the key the store knows
            EVENT_COMPARE(rig.Times(1), 1);
        }
        rig.store.SetFault(Fault::None);
        EVENT_COMPARE(rig.sender->Waiting(), size_t(0));
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(rig.Times(n), n == refused || n == seeded ? 0 : 1);
        const bool resumes = !cause.isEmpty() && fault != Fault::Unauthorized;
        QCOMPARE(rig.Said("does not take statements") + rig.Said("refuses the key"), cause.isEmpty() ? 0 : 1);
        QCOMPARE(rig.Said("takes statements again: 5 waiting statements caught up"), resumes ? 1 : 0);
        QCOMPARE(rig.Said("refused a statement (HTTP 400: statement " + Id(refused) + " has no valid result)"),
                 refused ? 1 : 0);
        QFile rejected(rig.folder + "/rejected.jsonl");
        QCOMPARE(rejected.open(QIODevice::ReadOnly) ? rejected.readAll().count(Id(refused).toUtf8() + "\"") : 0,
                 refused ? 1 : 0);
        QCOMPARE(rig.Said("already had statement " + Id(seeded) + " with other content"), seeded ? 1 : 0);
        rig.store.With([&](FakeStore::State& s) {
            QCOMPARE(s.stored.value(Id(seeded)), seeded ? Statement(seeded, "×") : QJsonObject());
            QVERIFY(s.head.contains("\r\nX-Experience-API-Version: 1.0.3\r\n"));
            QVERIFY(s.head.contains("\r\nAuthorization: " + Authorization + "\r\n"));
        });
        rig.sender.reset();
        for (const QString& line : rig.said)
            QVERIFY2(!line.contains("sekrit") && !line.contains(Authorization.mid(6)), qPrintable(line));
        QCOMPARE(rig.InSpool(), size_t(0));
        QCOMPARE(QDir(rig.folder).entryList({"run-*"}, QDir::Files), QStringList());
    }

    // The classroom's key writes only: a statement the store has already cannot be read back
    // to compare, and counts as stored without stopping the sender.
    void conflictWithAWriteOnlyKey_data()
    {
        QTest::addColumn<bool>("same");   // the store's has the same content (a strict store: 409 too)
        QTest::newRow("the same content") << true;
        QTest::newRow("other content") << false;
    }
    void conflictWithAWriteOnlyKey()
    {
        QFETCH(bool, same);
        Rig rig;
        rig.store.With([&](FakeStore::State& s) {
            s.strict = s.writeOnly = true;
            s.stored.insert(Id(2), Statement(2, same ? "○" : "×"));
        });
        rig.Start();
        for (int n = 1; n <= 3; ++n)
            rig.sender->Add(Statement(n));
        QTRY_COMPARE_WITH_TIMEOUT(rig.sender->Waiting(), size_t(0), 10000);
        QCOMPARE(rig.Times(1) + rig.Times(3), 2);
        QCOMPARE(rig.Said("already had statement " + Id(2) + "; the key may not read it back (HTTP 403)"), 1);
        QCOMPARE(rig.Said("refuses the key"), 0);
    }

    // A crash left three statements: the first stored, the last torn. Another program runs.
    void nextStartSendsWhatWasLeft()
    {
        Rig rig;
        QDir().mkpath(rig.folder);
        const QString crashed = rig.folder + "/run-20240501-100000-000-aaaaaaaa";
        const QString running = rig.folder + "/run-20240501-100001-000-bbbbbbbb";
        const auto line = [](int n) { return QJsonDocument(Statement(n)).toJson(QJsonDocument::Compact) + '\n'; };
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(crashed + ".jsonl", line(1) + line(2) + line(3).left(40));
        write(crashed + ".done", Id(1).toUtf8() + '\n');
        write(running + ".jsonl", line(4));
        QLockFile other(running + ".lock");
        QVERIFY(other.tryLock(0));
        rig.Start();
        rig.sender->Add(Statement(5));
        EVENT_COMPARE(rig.Times(2) + rig.Times(5), 2);
        EVENT_COMPARE(rig.sender->Waiting(), size_t(0));
        QCOMPARE(rig.Times(1) + rig.Times(3) + rig.Times(4), 0);
        QVERIFY(!QFile::exists(crashed + ".jsonl"));
        // The other program ends with its statement unsent: the next start sends it.
        other.unlock();
        rig.sender.reset();
        rig.Start();
        EVENT_COMPARE(rig.Times(4), 1);
        QCOMPARE(rig.Said("porome:"), 0);
    }
};

QTEST_GUILESS_MAIN(StoreSenderTest)
#include "tst_store_sender.moc"
