#pragma once

#include <QList>
#include <QString>
#include <utility>

// A search's answer: the items that hold every word of the query, best first, each with where its first
// match is and a line around it. Storage's search index makes it (SearchIndex::Result is this type) and
// the application layer hands it up as it is; the window and the panes read it without seeing storage.
namespace LibrarySearch {

enum class Field
{
    Description = 0,
    Code = 1,
    Notes = 2,
    Usage = 3,
    FileNames = 4
};

struct Hit
{
    qint64 id = 0;
    Field field = Field::Description; // where the first match is
    int position = 0;                 // of that match in the field's text (UTF-16 index)
    QString snippet;                  // one line around it
    QList<std::pair<int, int>> marks; // the matches within the snippet, [start, end)
};

struct Result
{
    QList<Hit> hits;        // best first
    bool usedIndex = false; // false: the texts were scanned
    bool building = false;  // they were scanned because the index is being built
    bool moreHits = false;  // the limit cut the list
    bool cancelled = false; // given up on request: the hits are not the answer
};

} // namespace LibrarySearch
