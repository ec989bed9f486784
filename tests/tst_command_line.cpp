// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: what each option asks for, and that a mistake never opens a window.
#include "shell/CommandLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Mode)

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    void parses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<CommandLine::Mode>("mode");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("messageHas");
        using M = CommandLine::Mode;
        QTest::newRow("nothing") << QStringList{} << M::Window << 0 << "";
        QTest::newRow("help") << QStringList{"--help"} << M::Exit << 0 << "--record <dir>";
        QTest::newRow("version") << QStringList{"--version"} << M::Exit << 0 << "porome 1.0.1\n";
        QTest::newRow("unknown option") << QStringList{"--colour"} << M::Exit << 2 << "porome: Unknown option 'colour'.";
        QTest::newRow("record without dir") << QStringList{"--record"} << M::Exit << 2 << "Missing value after '--record'.";
        QTest::newRow("stray argument") << QStringList{"x.csv"} << M::Exit << 2 << "unexpected argument 'x.csv'";
        QTest::newRow("-o without --report") << QStringList{"-o", "r.html"} << M::Exit << 2 << "only used with --report";
        QTest::newRow("report without -o") << QStringList{"--report", "a.csv"} << M::Exit << 2 << "needs -o FILE";
        QTest::newRow("report without records") << QStringList{"--report", "-o", "r.html"} << M::Exit << 2 << "at least one record";
        QTest::newRow("report") << QStringList{"--report", "a.csv", "dir", "-o", "r.html"} << M::Report << 0 << "";
        QTest::newRow("report of a store") << QStringList{"--report", "--lrs", "https://lrs.example/xAPI/", "-o", "r.html"} << M::Report << 0 << "";
        QTest::newRow("lrs not http") << QStringList{"--report", "--lrs", "ftp://lrs.example/", "-o", "r.html"} << M::Exit << 2 << "--lrs \"ftp://lrs.example/\" is not an https:// address.";
        QTest::newRow("lrs no host") << QStringList{"--report", "--lrs", "https://", "-o", "r.html"} << M::Exit << 2 << "is not an https:// address";
        // The key and secret go in the clear over plain http: only to this computer.
        QTest::newRow("lrs plain http elsewhere") << QStringList{"--report", "--lrs", "http://example.jp/", "-o", "r.html"} << M::Exit << 2 << "--lrs \"http://example.jp/\" is plain http:// to another computer";
        QTest::newRow("lrs plain http to this computer") << QStringList{"--report", "--lrs", "http://localhost:8080/xAPI/", "-o", "r.html"} << M::Report << 0 << "";
        QTest::newRow("lrs with a password") << QStringList{"--report", "--lrs", "https://k:sekrit@lrs.example/", "-o", "r.html"} << M::Exit << 2 << "--lrs \"https://lrs.example/\" holds a user name or password";
        QTest::newRow("lrs without report") << QStringList{"--lrs", "https://lrs.example/"} << M::Exit << 2 << "only used with --report";
        QTest::newRow("since without report") << QStringList{"--since", "2026-04-01"} << M::Exit << 2 << "only used with --report";
        QTest::newRow("since no date") << QStringList{"--report", "a.csv", "--since", "April", "-o", "r.html"} << M::Exit << 2 << "--since needs a date";
        QTest::newRow("report with roster") << QStringList{"--report", "a.csv", "--roster", "RO_20260401_1.zip", "-o", "r.html"} << M::Report << 0 << "";
        QTest::newRow("roster without report") << QStringList{"--roster", "RO_20260401_1.zip"} << M::Exit << 2 << "--roster is only used with --report";
        QTest::newRow("teacher report with roster") << QStringList{"--teacher-report", "--roster", "r.zip"} << M::Exit << 2 << "--roster is only used with --report";
        QTest::newRow("teacher report") << QStringList{"--teacher-report", "--since", "2026-04-01"} << M::TeacherReport << 0 << "";
        QTest::newRow("teacher report with files") << QStringList{"--teacher-report", "a.csv"} << M::Exit << 2 << "takes only --since";
        QTest::newRow("teacher report with key") << QStringList{"--teacher-report", "--lrs-key", "k"} << M::Exit << 2 << "takes only --since";
        QTest::newRow("status") << QStringList{"--status"} << M::Status << 0 << "";
        QTest::newRow("status of a folder") << QStringList{"--status", "--record", "/tmp/rec"} << M::Status << 0 << "";
        QTest::newRow("status with report") << QStringList{"--status", "--report", "a.csv", "-o", "r.html"} << M::Exit << 2 << "takes only --record";
        // Records dropped on the icon: existing .csv files and folders, and nothing else.
        static QTemporaryDir dir;
        const QString csv = dir.filePath("porome-1.csv"), txt = dir.filePath("notes.txt");
        for (const QString& name : {csv, txt}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QTest::newRow("dropped file and folder") << QStringList{csv, dir.path()} << M::Dropped << 0 << "";
        QTest::newRow("dropped other file") << QStringList{csv, txt} << M::Exit << 2 << "unexpected argument";
        QTest::newRow("dropped with --scale") << QStringList{"--scale", "fit", csv} << M::Exit << 2 << "unexpected argument";
        QTest::newRow("record") << QStringList{"--record", "/tmp/rec"} << M::Window << 0 << "";
        QTest::newRow("scale") << QStringList{"--scale", "1.5"} << M::Window << 0 << "";
        QTest::newRow("scale fit") << QStringList{"--scale", "fit"} << M::Window << 0 << "";
        QTest::newRow("scale zero") << QStringList{"--scale", "0"} << M::Exit << 2 << "porome: --scale: '0' is neither 'fit' nor a factor from 0.25 to 8.";
        QTest::newRow("scale negative") << QStringList{"--scale=-1"} << M::Exit << 2 << "'-1' is neither";
        QTest::newRow("scale word") << QStringList{"--scale", "abc"} << M::Exit << 2 << "'abc' is neither";
        QTest::newRow("scale huge") << QStringList{"--scale", "1000"} << M::Exit << 2 << "'1000' is neither";
        QTest::newRow("scale empty") << QStringList{"--scale", ""} << M::Exit << 2 << "--scale needs";
        QTest::newRow("scale missing") << QStringList{"--scale"} << M::Exit << 2 << "Missing value after '--scale'.";
    }
    void parses()
    {
        QFETCH(QStringList, args);
        QFETCH(CommandLine::Mode, mode);
        QFETCH(int, exitCode);
        QFETCH(QString, messageHas);
        const CommandLine cl = ParseCommandLine(QStringList{"porome"} + args);
        QCOMPARE(cl.mode, mode);
        QCOMPARE(cl.exitCode, exitCode);
        QVERIFY2(cl.message.contains(messageHas), qPrintable(cl.message));
        // An error names itself on one line, then shows the usage.
        if (exitCode != 0) {
            QVERIFY(cl.toStderr);
            QVERIFY(cl.message.section('\n', 2).startsWith("Usage: porome [options]"));
        }
    }

    void keepsValues()
    {
        const CommandLine cl = ParseCommandLine({"porome", "--record", "/tmp/rec", "--scale", "fit"});
        QCOMPARE(cl.recordDir, QString("/tmp/rec"));
        QCOMPARE(cl.scale, QString("fit"));
        const CommandLine r = ParseCommandLine({"porome", "--report", "a.csv", "dir", "-o", "r.html"});
        QCOMPARE(r.reportInputs, (QStringList{"a.csv", "dir"}));
        QCOMPARE(r.reportOutput, QString("r.html"));
        // A day is its local midnight; a moment keeps its offset. The secret stays a value only.
        const CommandLine s = ParseCommandLine({"porome", "--report", "--lrs", "http://127.0.0.1:8080/xAPI", "--lrs-key", "k",
                                                "--lrs-secret", "s3", "--since", "2026-04-01", "-o", "r.html"});
        QCOMPARE(s.since, QDate(2026, 4, 1).startOfDay());
        QVERIFY(s.lrsKeyGiven);
        QCOMPARE(s.lrsSecret, QString("s3"));
        QCOMPARE(ParseCommandLine({"porome", "--report", "a.csv", "--since", "2026-04-01T08:00:00+09:00", "-o", "r.html"}).since,
                 QDateTime(QDate(2026, 3, 31), QTime(23, 0), Qt::UTC));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
