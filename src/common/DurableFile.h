#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <functional>

// A file written in the place of another so that the path always holds one of them whole: the bytes go
// to a hidden scratch file beside the target, which is flushed to disk and renamed over the target only
// at commit(), and the folder is flushed after it. Until then, and after any failure, the old file is
// untouched byte for byte and the scratch file is gone (a kill leaves at most the hidden scratch file,
// which the next start removes through its ScratchRegistry note).
// A symbolic link is followed: the file it points to is replaced. A new file gets the mode a new file
// gets (0666 less the umask); an existing one keeps its mode and, where the system allows, its owner.
class DurableFile
{
public:
    // source: the failures' source.
    DurableFile(const QString& target, const QString& source);
    ~DurableFile(); // removes the scratch file unless committed
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // FileFailure (75) naming the target when it is there but no regular file (it is never opened) or
    // when the scratch file cannot be made (no such folder, no permission).
    void open();
    // Unbuffered: every write reaches the scratch file at once, and says so when it cannot.
    QIODevice& device() { return m_file; }
    // FileFailure (75) when a write failed earlier or the bytes cannot be flushed or moved in place (a full
    // disk); the old file then stays as it was.
    void commit();
    // The system's reason for the first write that failed (a full disk), else empty: what a writer that
    // reports only that it failed (a PDF writer's refused page) failed of.
    QString writeFailure() const { return m_file.failed() ? m_file.failure() : QString(); }
    // Drops the scratch file; the target stays as it was.
    void discard();

    QString target() const { return m_target; }

private:
    // why: the system's reason, after "cannot be written:".
    [[noreturn]] void fail(const QString& why) const;
    // A whole description of the failure.
    [[noreturn]] void refuse(const QString& description) const;

    QString m_target;
    QString m_source;
    QString m_final;
    QString m_scratch;
    QString m_note; // ScratchRegistry's note of the scratch file
    // A failed write stays failed: a device's error is cleared by its next operation (a seek, say),
    // and a writer that ignores the return value would have the half-written file committed.
    class ScratchFile final : public QFile
    {
    public:
        bool failed() const { return m_failed; }
        QString failure() const { return m_failure; }

    protected:
        qint64 writeData(const char* data, qint64 len) override
        {
            qint64 written = QFile::writeData(data, len);
            // A short write sets no error (a full disk, the size limit): the rest, written again, fails
            // with the system's reason.
            if (written > 0 && written < len && error() == QFileDevice::NoError) {
                const qint64 more = QFile::writeData(data + written, len - written);
                if (more > 0)
                    written += more;
            }
            if (written != len && !m_failed) {
                m_failed = true;
                m_failure =
                    error() != QFileDevice::NoError
                        ? errorString()
                        : QCoreApplication::translate("DurableFile", "not every byte could be written");
            }
            return written;
        }

    private:
        bool m_failed = false;
        QString m_failure;
    };
    ScratchFile m_file;
    int m_fd = -1;
    bool m_committed = false;
};

// Writes a file through write(), a piece at a time, and puts it in the place of target as DurableFile
// does. A failure of write() (an exception) leaves the old target as it was, and is passed on.
void replaceFileDurably(const QString& target, const QString& source,
                        const std::function<void(QIODevice&)>& write);
