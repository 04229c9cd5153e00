// A PDF of a 10,000-item subtree, its time and memory, each against the toolkit writing as many pages
// of the same text in this run: QPdfWriter, a QPainter and one drawText per line, no layout at all.
//   time:   exporting the subtree (laid out, paged, every page painted) against that bare writer;
//   memory: the peak resident memory the export adds to the process, against the bare writer's.
// The items are excerpts of real files on this machine (C headers, Python, shell, SQL, CMake, Perl),
// with notes in several scripts. Each side runs in a process of its own, so that neither's peak hides
// the other's. Run with QT_QPA_PLATFORM=offscreen; the first argument, if any, is the item count.

#include "PrintDocument.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

long peakKb()
{
    struct rusage usage
    {
    };
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : 0;
}

// Excerpts (up to 60 lines) of real files, in a fixed order.
QStringList realExcerpts()
{
    const QList<QPair<QString, QStringList>> places = {
        {QStringLiteral("/usr/include"), {QStringLiteral("*.h")}},
        {QStringLiteral("/usr/lib/python3/dist-packages"), {QStringLiteral("*.py")}},
        {QStringLiteral("/usr/share/postgresql"), {QStringLiteral("*.sql")}},
        {QStringLiteral("/usr/share/cmake-3.25/Modules"), {QStringLiteral("*.cmake")}},
        {QStringLiteral("/usr/share/perl5"), {QStringLiteral("*.pm")}},
        {QStringLiteral("/usr/share"), {QStringLiteral("*.sh")}},
    };
    QStringList excerpts;
    for (const auto& [root, patterns] : places) {
        QStringList files;
        QDirIterator it(root, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext() && files.size() < 400)
            files << it.next();
        files.sort();
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringList lines;
            while (!file.atEnd() && lines.size() < 60)
                lines << QString::fromUtf8(file.readLine()).chopped(0);
            excerpts << lines.join(QString());
        }
    }
    return excerpts;
}

QList<Print::Record> records(int count)
{
    const QStringList excerpts = realExcerpts();
    const QStringList notes = {
        QStringLiteral("Called once per request; the result is cached by the caller."),
        QStringLiteral("Вызывается один раз на запрос; результат кэширует вызывающий."),
        QStringLiteral("Καλείται μία φορά ανά αίτημα· το αποτέλεσμα το κρατά ο καλών."),
        QStringLiteral("リクエストごとに一度呼ばれる。結果は呼び出し側がキャッシュする。"),
        QStringLiteral("يُستدعى مرة واحدة لكل طلب، ويخزّن المستدعي النتيجة."),
    };
    QList<Print::Record> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Print::Record r;
        r.name = QStringLiteral("Snippet %1").arg(i);
        r.path = {QStringLiteral("Code Library"), QStringLiteral("Folder %1").arg(i / 100), r.name};
        r.code = excerpts.isEmpty() ? QStringLiteral("int main() { return 0; }\n")
                                    : excerpts.at(i % excerpts.size());
        r.notes = notes.at(i % notes.size());
        if (i % 3 == 0)
            r.usage = QStringLiteral("see Folder %1").arg(i / 100);
        out << r;
    }
    return out;
}

void setUp(QPdfWriter& writer)
{
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
}

// The program's export: pages laid out and painted.
int ours(const QString& pdf, const QList<Print::Record>& all)
{
    const Print::PrintDocument document(all);
    QPdfWriter writer(pdf);
    setUp(writer);
    return document.print(writer);
}

QStringList linesOf(const QList<Print::Record>& all)
{
    QStringList lines;
    for (const Print::Record& r : all) {
        lines << r.name << r.path.join(QStringLiteral(" > "));
        lines << r.code.split(QLatin1Char('\n'));
        lines << r.notes;
    }
    return lines;
}

// The toolkit alone: the same text, line by line in the code font, on as many pages.
int bare(const QString& pdf, const QStringList& lines, int pages)
{
    QPdfWriter writer(pdf);
    setUp(writer);
    QPainter painter(&writer);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(9);
    painter.setFont(font);
    const qreal step = painter.fontMetrics().lineSpacing();
    const QRect page = painter.viewport();
    qsizetype next = 0;
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        for (qreal y = step; y < page.height() - 2 * step; y += step)
            painter.drawText(QPointF(0, y), lines.at(next++ % lines.size()));
        painter.drawText(QPointF(page.width() / 2, page.height() - step), QString::number(p + 1));
    }
    painter.end();
    return pages;
}

struct Figures
{
    double ms = 0;
    long addedKb = 0;
    int pages = 0;
};

Figures runChild(const QString& self, const QStringList& args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, args);
    child.waitForFinished(-1);
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() < 3)
        return {};
    return {f.at(0).toDouble(), f.at(1).toLong(), f.at(2).toInt()};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--child")) {
        const int count = args.at(3).toInt();
        const int pages = args.at(4).toInt();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        // The input is made before the clock and the memory baseline: the records, the bare writer's lines.
        const bool program = args.at(2) == QLatin1String("ours");
        const QList<Print::Record> all = records(count);
        const QStringList lines = program ? QStringList() : linesOf(all);
        const long before = residentKb();
        QElapsedTimer t;
        t.start();
        const int painted = program ? ours(pdf, all) : bare(pdf, lines, pages);
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("%.1f %ld %d\n", ms, peakKb() - before, painted);
        return 0;
    }
    const int count = args.size() > 1 ? args.at(1).toInt() : 10'000;
    const QString self = QCoreApplication::applicationFilePath();
    const Figures program = runChild(self, {QStringLiteral("--child"), QStringLiteral("ours"),
                                            QString::number(count), QStringLiteral("0")});
    const Figures limit = runChild(self, {QStringLiteral("--child"), QStringLiteral("bare"),
                                          QString::number(count), QString::number(program.pages)});
    std::printf("PDF of %d items, %d pages (the bare writer: %d pages)\n", count, program.pages, limit.pages);
    std::printf("%-22s %10.0f ms  limit %10.0f ms  ratio %.2f\n", "time", program.ms, limit.ms,
                program.ms / std::max(1.0, limit.ms));
    std::printf("%-22s %10ld KB  limit %10ld KB  ratio %.2f\n", "memory added", program.addedKb,
                limit.addedKb, double(program.addedKb) / double(std::max(1L, limit.addedKb)));
    return 0;
}
