#pragma once

// VS Code's snippet files: a ".code-snippets" file or a "<language>.json" user snippet file, a JSON
// object as the editor reads it (comments and trailing commas allowed) whose members are snippets:
// { "name": { "prefix": "p" or ["p", ...], "body": "text" or ["line", ...], "description": "...",
// "scope": "lang1,lang2" } }. One item per snippet at the top: named by its key, its body the code,
// its prefixes the usage (one a line), its description the notes, its first known scope (else the
// file's language) the language. Placeholders ($1, ${2:name}) stay as they are.

#include "FormatRecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <vector>

class QIODevice;

class VsCodeReader : public FormatReader
{
public:
    // Reads the whole file (at most LargestFile bytes) and checks every snippet's JSON, parsing one
    // member at a time so that memory stays near the file's size. Throws FileNotFound / FileFailure
    // when it cannot be read and ExchangeFormat, saying where, when it is no snippet file. Snippets come
    // in the file's order; of two of one name the later wins, as in the editor.
    explicit VsCodeReader(const QString& path);
    static constexpr qint64 LargestFile = 256 * 1024 * 1024;

    bool next(FormatRecord& record) override;
    qint64 expectedCount() override { return qint64(m_members.size()); }

private:
    struct Member
    {
        QString key;
        qsizetype begin; // the value's bytes
        qsizetype end;
    };
    [[noreturn]] void fail(qsizetype offset, const QString& what) const;
    qsizetype skipBlanks(qsizetype i) const;
    qsizetype endOfValue(qsizetype i) const;
    QJsonValue parseValue(qsizetype begin, qsizetype end) const;

    QString m_path;
    QString m_fileLanguage;
    QByteArray m_bytes; // strict JSON
    std::vector<Member> m_members;
    size_t m_index = 0;
};

namespace VsCodeFormat {
// JSON with comments and trailing commas as strict JSON of the same length: comments and such commas
// become blanks (line breaks stay), so an error's offset is the same in both.
QByteArray strictJson(QByteArray text);
} // namespace VsCodeFormat

// Writes snippets to a device as one JSON object, a piece at a time.
class VsCodeWriter
{
public:
    explicit VsCodeWriter(QIODevice& device);
    // A key that was used already gets " (2)", " (3)".
    void write(const QString& name, const QString& code, const QString& notes, const QString& usage,
               const QString& language);
    // Closes the object and hands over the rest. FileFailure (75) when the device takes fewer bytes.
    void finish();

private:
    void flush();
    QIODevice& m_device;
    QByteArray m_pending;
    QSet<QString> m_used;
    bool m_first = true;
};
