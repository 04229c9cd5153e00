#pragma once

#include <QString>
#include <exception>
#include <string>

// A failure as the program reports it: a number, the routine that raised it and a description.
// Record objects and the database adapter throw it; command handlers catch it and build a report.
class TrovellaError : public std::exception
{
public:
    TrovellaError(qint32 number, QString source, QString description)
        : m_number(number), m_source(std::move(source)), m_description(std::move(description)),
          m_what(QStringLiteral("%1 %2 %3").arg(m_number).arg(m_description, m_source).toStdString())
    {}

    qint32 number() const noexcept { return m_number; }
    const QString& source() const noexcept { return m_source; }
    const QString& description() const noexcept { return m_description; }

    // The same failure passed on under another routine's name.
    TrovellaError withSource(const QString& source) const { return {m_number, source, m_description}; }

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    qint32 m_number;
    QString m_source;
    QString m_description;
    std::string m_what;
};

// Numbers the program raises itself; the engine's own failures carry SQLite's result codes.
namespace ErrorNumber {
constexpr qint32 RecordAboutToBeDeleted = -2147220991; // 0x80040201
constexpr qint32 RecordDeleted = -2147220990;          // 0x80040202
constexpr qint32 TableNotFound = 3078;
constexpr qint32 TypeConversion = 3421;
constexpr qint32 NoCurrentRecord = 3021;
constexpr qint32 InvalidKey = 3075;
constexpr qint32 FileFailure = 75; // path/file access error
constexpr qint32 FileNotFound = 53;
constexpr qint32 FileTooLarge = 3759;   // value over the engine's one-value limit
constexpr qint32 ExchangeFormat = 3751; // exchange file does not follow the format
} // namespace ErrorNumber
