// The tree view's own stack: deep work runs on it whatever the thread's stack, exceptions reach the
// caller, and the sanitizer build follows each switch (this test runs there like every other).

#include "CodeTreeStack.h"

#include <QTest>
#include <QThread>

#include <memory>
#include <stdexcept>

namespace {

// One call a level with a frame of some 200 bytes, as a layout's recursion has; not a loop.
__attribute__((noinline)) int recurse(int levels)
{
    volatile char frame[128];
    frame[0] = char(levels);
    if (levels == 0)
        return 0;
    const int below = recurse(levels - 1);
    return below + 1 + (frame[0] - char(levels));
}

// Runs work in a thread with a stack of the given size; false when the thread did not finish.
template <typename Work> bool inThread(size_t stackBytes, Work work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->setStackSize(uint(stackBytes));
    thread->start();
    return thread->wait();
}

} // namespace

class tst_CodeTreeStack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deepRecursionOnASmallThreadStack();
    void exceptionsReachTheCaller();
    void nestedRunsStayOnTheStack();
};

// 200,000 levels take some 40 MB; the thread has 256 KB.
void tst_CodeTreeStack::deepRecursionOnASmallThreadStack()
{
    constexpr int Levels = 200000;
    int depth = -1;
    bool wasActive = true;
    QVERIFY(inThread(256 * 1024, [&] {
        CodeTreeStack::run([&] { depth = recurse(Levels); });
        wasActive = CodeTreeStack::active();
    }));
    QCOMPARE(depth, Levels);
    QVERIFY(!wasActive);
    // Again on the main thread, which reserves a stack of its own.
    depth = -1;
    CodeTreeStack::run([&] { depth = recurse(Levels); });
    QCOMPARE(depth, Levels);
}

void tst_CodeTreeStack::exceptionsReachTheCaller()
{
    QString caught;
    try {
        CodeTreeStack::run([] {
            recurse(1000);
            throw std::runtime_error("deep failure");
        });
    } catch (const std::runtime_error& e) {
        caught = QString::fromLatin1(e.what());
    }
    QCOMPARE(caught, QStringLiteral("deep failure"));
    QVERIFY(!CodeTreeStack::active());
    // The stack serves the next run as before.
    int depth = -1;
    CodeTreeStack::run([&] { depth = recurse(50000); });
    QCOMPARE(depth, 50000);
}

void tst_CodeTreeStack::nestedRunsStayOnTheStack()
{
    QVERIFY(!CodeTreeStack::active());
    int inner = -1;
    bool innerActive = false;
    CodeTreeStack::run([&] {
        CodeTreeStack::run([&] {
            innerActive = CodeTreeStack::active();
            inner = recurse(100000);
        });
    });
    QVERIFY(innerActive);
    QCOMPARE(inner, 100000);
    QVERIFY(!CodeTreeStack::active());
}

QTEST_GUILESS_MAIN(tst_CodeTreeStack)
#include "tst_codetreestack.moc"
