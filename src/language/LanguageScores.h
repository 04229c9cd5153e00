/*
 * Collects evidence for which language a text is written in, from two sides. The table gives a
 * weight for a telling text at a given place in one line, with no memory of other lines. The class
 * is fed through look(), line by line from top to bottom, and only adds to counters there; the
 * score methods then turn the counters into small, capped numbers without changing them. The order
 * of lines matters, because a make recipe is known by the line above it. Nothing resets the
 * counters, so each text needs its own Structure.
 */
#pragma once

// What scores for a language in the guess: single telling lines (a table of what one language or one
// family writes and others rarely do, where in a line it stands and how much it weighs), and shapes that
// only many lines together show (Structure). Read by LanguageGuess.cpp alone.

#include <QString>
#include <QStringView>
#include <algorithm>

namespace LanguageGuess::detail {

// The places overlap: a line that equals a text also starts and ends with it. A rule does best
// with the narrowest place that still fits: "end" with Equals counts for ruby and lua, while
// Starts would also let in "endif" and "endforeach()".
enum class Where
{
    Starts,   // the line without its indentation starts with it
    Equals,   // the line without surrounding blanks is it
    Ends,     // the line without trailing blanks ends with it
    Contains, // anywhere in the line
    // Needed for texts that ordinary writing holds as well: ": string" in "The result is this:
    // string" has no code mark and does not count, while "name: string;" does.
    InCode    // anywhere in a line that reads as code: it holds "(", ";" or "{", or ends with ","
};

// One row of the table. Several rows may fit the same line: one with "std::" also holds "::", and
// "#include " stands once for c and once for cpp with equal weight, so that by itself it favours
// neither.
struct Rule
{
    // Points to a string literal, as does text, so a Rule owns nothing and the whole table can be
    // constexpr. Languages that share a text have a row each.
    const char* language;
    Where where;
    // Blanks in it count. The one after "def " keeps "default" from fitting, and the one before "
    // extends " asks for a whole word.
    const char* text;
    // Runs from 1, a hint that other languages may give too, to 8, a line that is close to proof,
    // such as "@echo off".
    int weight;
    // Stands last with a default, so a row that leaves it out asks for the exact case. The rows
    // that set it have their text in lower case.
    bool anyCase = false;
};

// Lines that one language (or one family) writes and others rarely do.
inline constexpr Rule Rules[] = {
    // C and C++ share the preprocessor; the rest tells them apart.
    {"c", Where::Starts, "#include <stdio.h>", 4},
    {"c", Where::Starts, "#include <stdlib.h>", 3},
    {"c", Where::Starts, "#include <string.h>", 3},
    {"c", Where::Contains, "printf(", 1},
    {"c", Where::Contains, "malloc(", 2},
    {"c", Where::Starts, "typedef struct", 2},
    {"c", Where::Starts, "#include ", 2},
    {"cpp", Where::Starts, "#include ", 2},
    {"c", Where::Starts, "#define ", 1},
    {"cpp", Where::Starts, "#define ", 1},
    {"cpp", Where::Starts, "#ifndef ", 1},
    {"c", Where::Starts, "#ifndef ", 1},
    {"cpp", Where::Starts, "#pragma once", 3},
    {"cpp", Where::Contains, "std::", 3},
    {"cpp", Where::Starts, "template <", 3},
    {"cpp", Where::Starts, "template<", 3},
    {"cpp", Where::Starts, "namespace ", 1},
    {"cpp", Where::Equals, "public:", 3},
    {"cpp", Where::Equals, "private:", 3},
    {"cpp", Where::Equals, "protected:", 3},
    {"cpp", Where::Contains, "nullptr", 3},
    {"cpp", Where::Contains, "cout <<", 3},
    {"cpp", Where::Contains, "virtual ", 2},
    {"cpp", Where::Contains, "::~", 3},
    {"cpp", Where::Starts, "#include <iostream>", 3},
    {"cpp", Where::Starts, "#include <vector>", 3},
    {"cpp", Where::Starts, "#include <string>", 3},
    {"cpp", Where::Starts, "#include <Q", 3},
    {"cpp", Where::Starts, "#include <stdexcept>", 3},
    {"cpp", Where::Starts, "#include <memory>", 3},
    {"cpp", Where::Starts, "#include <map>", 3},
    {"cpp", Where::Starts, "#include <algorithm>", 3},
    {"cpp", Where::Starts, "#include <functional>", 3},
    {"cpp", Where::Starts, "#include <cstdio>", 3},
    {"cpp", Where::Starts, "#include <cstdlib>", 3},
    {"cpp", Where::Starts, "#include <cstring>", 3},
    {"cpp", Where::Contains, "catch (...)", 4},
    {"cpp", Where::Contains, "::", 1},
    // A header that C++ can include too: its declarations are C's.
    {"c", Where::Starts, "#ifdef __cplusplus", 4},
    // C#
    {"csharp", Where::Starts, "using System", 5},
    {"csharp", Where::Contains, "Console.Write", 4},
    {"csharp", Where::Contains, "{ get; set; }", 4},
    {"csharp", Where::Contains, "public override ", 1},
    {"csharp", Where::Contains, " string[] args", 2},
    {"csharp", Where::Starts, "[Serializable", 3},
    // Java
    {"java", Where::Starts, "import java.", 5},
    {"java", Where::Starts, "import javax.", 5},
    {"java", Where::Contains, "System.out.print", 5},
    {"java", Where::Contains, "String[] args", 2},
    {"java", Where::Starts, "@Override", 3},
    {"java", Where::Contains, " extends ", 1},
    {"java", Where::Contains, " implements ", 2},
    // JavaScript and TypeScript
    {"javascript", Where::Contains, "console.log(", 4},
    {"typescript", Where::Contains, "console.log(", 3},
    {"javascript", Where::Contains, "document.", 2},
    {"javascript", Where::Contains, "require(", 2},
    {"javascript", Where::Contains, "module.exports", 4},
    {"javascript", Where::Contains, "=> {", 2},
    {"typescript", Where::Contains, "=> {", 2},
    {"javascript", Where::Starts, "const ", 1},
    {"typescript", Where::Starts, "const ", 1},
    {"javascript", Where::Starts, "let ", 2},
    {"javascript", Where::Starts, "var ", 2},
    {"typescript", Where::Starts, "let ", 2},
    {"javascript", Where::Starts, "function ", 2},
    {"typescript", Where::Starts, "function ", 1},
    {"javascript", Where::Starts, "export default", 2},
    // A module's imports: "import { a } from 'b';"
    {"javascript", Where::Contains, " from '", 2},
    {"javascript", Where::Contains, " from \"", 2},
    {"typescript", Where::Contains, " from '", 2},
    {"typescript", Where::Contains, " from \"", 2},
    {"javascript", Where::Contains, "===", 2},
    {"typescript", Where::Contains, "===", 2},
    {"typescript", Where::Starts, "interface ", 3},
    {"typescript", Where::Starts, "export interface ", 4},
    {"typescript", Where::Starts, "type ", 2},
    {"typescript", Where::InCode, ": string", 3},
    {"typescript", Where::InCode, ": number", 3},
    {"typescript", Where::InCode, ": boolean", 3},
    {"typescript", Where::Contains, "): void", 3},
    // Python
    {"python", Where::Starts, "def ", 3},
    {"python", Where::Starts, "from ", 1},
    {"python", Where::Contains, " import ", 1},
    {"python", Where::Starts, "elif ", 4},
    {"python", Where::Contains, "self.", 2},
    {"python", Where::Contains, "(self", 3},
    {"python", Where::Contains, "__name__", 3},
    {"python", Where::Contains, "__init__", 3},
    {"python", Where::Starts, "print(", 1},
    {"python", Where::Ends, "):", 1},
    {"python", Where::Equals, "else:", 2},
    {"python", Where::Starts, "except", 3},
    {"python", Where::Equals, "try:", 3},
    {"python", Where::Contains, " in range(", 4},
    {"python", Where::Starts, "import ", 1},
    {"python", Where::Starts, "\"\"\"", 3},
    {"python", Where::Contains, "__all__", 4},
    // SQL, in any case
    {"sql", Where::Starts, "select ", 3, true},
    {"sql", Where::Starts, "from ", 1, true},
    {"sql", Where::Starts, "where ", 2, true},
    {"sql", Where::Starts, "create table", 5, true},
    {"sql", Where::Starts, "create index", 5, true},
    {"sql", Where::Starts, "create view", 5, true},
    {"sql", Where::Starts, "insert into", 5, true},
    {"sql", Where::Starts, "delete from", 5, true},
    {"sql", Where::Starts, "alter table", 5, true},
    {"sql", Where::Starts, "drop table", 5, true},
    {"sql", Where::Starts, "update ", 1, true},
    {"sql", Where::Contains, " set ", 1, true},
    {"sql", Where::Starts, "order by", 3, true},
    {"sql", Where::Starts, "group by", 3, true},
    {"sql", Where::Contains, " join ", 2, true},
    {"sql", Where::Contains, " varchar(", 3, true},
    {"sql", Where::Contains, "primary key", 3, true},
    {"sql", Where::Starts, "create function", 5, true},
    {"sql", Where::Starts, "create or replace", 5, true},
    {"sql", Where::Starts, "create ", 2, true},
    {"sql", Where::Starts, "alter ", 2, true},
    {"sql", Where::Starts, "drop ", 2, true},
    {"sql", Where::Starts, "grant ", 3, true},
    {"sql", Where::Starts, "revoke ", 3, true},
    {"sql", Where::Starts, "comment on ", 4, true},
    {"sql", Where::Starts, "returns ", 3, true},
    {"sql", Where::Starts, "language ", 2, true},
    {"sql", Where::Contains, " language plpgsql", 4, true},
    {"sql", Where::Equals, "commit;", 3, true},
    {"sql", Where::Starts, "\\echo ", 4},
    {"sql", Where::Starts, "--", 1},
    // Shell
    {"shell", Where::Equals, "fi", 4},
    {"shell", Where::Equals, "esac", 5},
    {"shell", Where::Equals, "done", 3},
    {"shell", Where::Ends, "; then", 4},
    {"shell", Where::Ends, "; do", 4},
    {"shell", Where::Starts, "echo ", 2},
    {"shell", Where::Starts, "export ", 2},
    {"shell", Where::Contains, "$(", 1},
    {"shell", Where::Contains, "if [ ", 3},
    {"shell", Where::Contains, "if [[ ", 3},
    {"shell", Where::Starts, "set -e", 3},
    // HTML that does not start with a tag: a template, a fragment after text
    {"html", Where::Starts, "{% ", 1},
    {"html", Where::Starts, "<div", 1, true},
    {"html", Where::Starts, "<script", 1, true},
    {"html", Where::Starts, "<link ", 1, true},
    {"html", Where::Starts, "<form", 1, true},
    {"html", Where::Starts, "<table", 1, true},
    {"html", Where::Starts, "<span", 1, true},
    {"html", Where::Starts, "<a href", 1, true},
    {"html", Where::Starts, "<input", 1, true},
    {"html", Where::Starts, "<h1", 1, true},
    {"html", Where::Starts, "<h2", 1, true},
    {"html", Where::Starts, "<h3", 1, true},
    {"html", Where::Starts, "<p>", 1, true},
    {"html", Where::Starts, "<li>", 1, true},
    {"html", Where::Starts, "<ul", 1, true},
    {"html", Where::Starts, "<img ", 1, true},
    // CSS
    {"css", Where::Starts, "@media", 5},
    {"css", Where::Starts, "@import", 3},
    {"css", Where::Starts, "@font-face", 5},
    {"css", Where::Starts, "color:", 2},
    {"css", Where::Starts, "background", 1},
    {"css", Where::Starts, "margin:", 2},
    {"css", Where::Starts, "padding:", 2},
    {"css", Where::Starts, "font-", 2},
    {"css", Where::Starts, "display:", 2},
    {"css", Where::Starts, "border", 1},
    {"css", Where::Contains, "px;", 1},
    {"css", Where::Ends, "; }", 2},
    {"css", Where::Contains, "font-family:", 2},
    {"css", Where::Contains, "background-color:", 3},
    {"css", Where::Contains, "font-weight:", 2},
    // YAML
    {"yaml", Where::Equals, "---", 2},
    {"yaml", Where::Starts, "- name:", 4},
    {"yaml", Where::Starts, "apiVersion:", 5},
    {"yaml", Where::Starts, "version:", 1},
    {"yaml", Where::Starts, "steps:", 3},
    {"yaml", Where::Starts, "jobs:", 3},
    {"yaml", Where::Starts, "runs-on:", 4},
    {"yaml", Where::Starts, "services:", 2},
    // Makefile
    {"makefile", Where::Starts, ".PHONY:", 6},
    {"makefile", Where::Contains, "$(CC)", 5},
    {"makefile", Where::Contains, "$(CFLAGS)", 4},
    {"makefile", Where::Contains, "$@", 2},
    {"makefile", Where::Contains, "$<", 2},
    {"makefile", Where::Starts, "all:", 3},
    {"makefile", Where::Starts, "clean:", 3},
    {"makefile", Where::Starts, "ifeq (", 5},
    {"makefile", Where::Starts, "ifneq (", 5},
    {"makefile", Where::Starts, "ifdef ", 2},
    {"makefile", Where::Equals, "endif", 3},
    {"makefile", Where::Equals, "endef", 5},
    {"makefile", Where::Contains, "$(call ", 5},
    {"makefile", Where::Contains, "$(subst ", 4},
    {"makefile", Where::Contains, "$(filter", 4},
    {"makefile", Where::Contains, "$(patsubst ", 5},
    {"makefile", Where::Contains, "$(wildcard ", 4},
    {"makefile", Where::Contains, "$(shell ", 4},
    {"makefile", Where::Contains, "$(strip ", 4},
    {"makefile", Where::Contains, "$(if ", 4},
    {"makefile", Where::Contains, "$(foreach ", 4},
    {"makefile", Where::Contains, "$(MAKE)", 4},
    {"makefile", Where::Contains, "$(DESTDIR)", 3},
    {"makefile", Where::Contains, " := ", 1},
    {"makefile", Where::Contains, " ?= ", 3},
    {"makefile", Where::Starts, "include ", 2},
    {"makefile", Where::Starts, "-include ", 4},
    // CMake
    {"cmake", Where::Starts, "cmake_minimum_required(", 8, true},
    {"cmake", Where::Starts, "add_executable(", 6, true},
    {"cmake", Where::Starts, "add_library(", 6, true},
    {"cmake", Where::Starts, "target_link_libraries(", 6, true},
    {"cmake", Where::Starts, "find_package(", 5, true},
    {"cmake", Where::Starts, "project(", 3, true},
    {"cmake", Where::Starts, "set(", 2, true},
    {"cmake", Where::Starts, "endif()", 3, true},
    {"cmake", Where::Starts, "endforeach()", 4, true},
    {"cmake", Where::Starts, "endif(", 3, true},
    {"cmake", Where::Starts, "endfunction(", 6, true},
    {"cmake", Where::Starts, "endmacro(", 6, true},
    {"cmake", Where::Starts, "function(", 3, true},
    {"cmake", Where::Starts, "macro(", 3, true},
    {"cmake", Where::Starts, "include(", 3, true},
    {"cmake", Where::Starts, "message(", 3, true},
    {"cmake", Where::Starts, "list(", 3, true},
    {"cmake", Where::Starts, "string(", 2, true},
    {"cmake", Where::Starts, "elseif(", 4, true},
    {"cmake", Where::Starts, "else()", 4, true},
    {"cmake", Where::Starts, "add_custom_", 6, true},
    {"cmake", Where::Starts, "install(", 3, true},
    {"cmake", Where::Starts, "option(", 3, true},
    {"cmake", Where::Contains, "${CMAKE_", 4},
    {"cmake", Where::Starts, "#[[", 4},
    {"cmake", Where::Starts, "#[=", 4},
    // Markdown
    {"markdown", Where::Starts, "```", 4},
    {"markdown", Where::Contains, "](http", 3},
    {"markdown", Where::Contains, "**", 1},
    {"markdown", Where::Starts, "* ", 1},
    {"markdown", Where::Starts, "| --", 2},
    {"markdown", Where::Starts, "|---", 2},
    // Perl
    {"perl", Where::Starts, "use strict;", 6},
    {"perl", Where::Starts, "use warnings;", 6},
    {"perl", Where::Starts, "my $", 4},
    {"perl", Where::Starts, "my @", 4},
    {"perl", Where::Starts, "my %", 4},
    {"perl", Where::Contains, "=~ ", 2},
    {"perl", Where::Starts, "sub ", 2},
    {"perl", Where::Contains, "foreach my ", 4},
    {"perl", Where::Starts, "=head", 4},
    {"perl", Where::Equals, "=cut", 4},
    // Ruby
    {"ruby", Where::Contains, "puts ", 3},
    {"ruby", Where::Starts, "require '", 3},
    {"ruby", Where::Starts, "attr_accessor", 5},
    {"ruby", Where::Starts, "attr_reader", 5},
    {"ruby", Where::Contains, " do |", 4},
    {"ruby", Where::Contains, ".each ", 2},
    {"ruby", Where::Equals, "end", 1},
    {"ruby", Where::Starts, "def ", 1},
    {"ruby", Where::Starts, "module ", 1},
    // Lua
    {"lua", Where::Starts, "local ", 3},
    {"lua", Where::Starts, "local function", 3},
    {"lua", Where::Equals, "end", 1},
    {"lua", Where::Starts, "elseif ", 3},
    {"lua", Where::Contains, "~=", 2},
    {"lua", Where::Ends, " then", 1},
    {"lua", Where::Contains, "require(\"", 1},
    {"lua", Where::Contains, "ipairs(", 4},
    {"lua", Where::Contains, "pairs(", 2},
    {"lua", Where::Starts, "--", 1},
    // Pascal, in any case
    {"pascal", Where::Starts, "program ", 2, true},
    {"pascal", Where::Starts, "unit ", 3, true},
    {"pascal", Where::Equals, "begin", 3, true},
    {"pascal", Where::Equals, "end.", 5, true},
    {"pascal", Where::Equals, "end;", 2, true},
    {"pascal", Where::Equals, "var", 3, true},
    {"pascal", Where::Starts, "procedure ", 3, true},
    {"pascal", Where::Contains, "writeln(", 3, true},
    {"pascal", Where::Contains, ": integer;", 3, true},
    {"pascal", Where::Starts, "uses ", 3, true},
    {"pascal", Where::Equals, "uses", 3, true},
    {"pascal", Where::Starts, "{$", 4},
    {"pascal", Where::Equals, "interface", 3, true},
    {"pascal", Where::Equals, "implementation", 4, true},
    // Fortran, in any case
    {"fortran", Where::Starts, "implicit none", 6, true},
    {"fortran", Where::Starts, "end program", 6, true},
    {"fortran", Where::Starts, "subroutine ", 4, true},
    {"fortran", Where::Starts, "end subroutine", 5, true},
    {"fortran", Where::Contains, "integer ::", 4, true},
    {"fortran", Where::Contains, "real ::", 4, true},
    {"fortran", Where::Starts, "print *,", 5, true},
    {"fortran", Where::Starts, "end do", 4, true},
    {"fortran", Where::Starts, "program ", 1, true},
    {"fortran", Where::Starts, "call ", 2, true},
    // Batch, in any case
    {"batch", Where::Starts, "@echo off", 8, true},
    {"batch", Where::Starts, "rem ", 3, true},
    {"batch", Where::Starts, "goto ", 3, true},
    {"batch", Where::Contains, "%~dp0", 5, true},
    {"batch", Where::Starts, "if exist ", 4, true},
    {"batch", Where::Starts, "setlocal", 5, true},
    {"batch", Where::Starts, "echo.", 3, true},
    {"batch", Where::Starts, "set ", 1, true},
    {"batch", Where::Contains, "%errorlevel%", 5, true},
    {"batch", Where::Starts, "exit /b", 5, true},
    {"batch", Where::Starts, "start /b", 4, true},
    {"batch", Where::Starts, "call :", 4, true},
    {"batch", Where::Contains, "%1", 2},
    {"batch", Where::Starts, "start ", 2, true},
    // Go
    {"go", Where::Starts, "package ", 2},
    {"go", Where::Equals, "package main", 4},
    {"go", Where::Starts, "func ", 3},
    {"go", Where::Equals, "import (", 4},
    {"go", Where::Contains, "fmt.", 4},
    {"go", Where::Contains, ":= ", 1},
    {"go", Where::Contains, "err != nil", 5},
    {"go", Where::Starts, "defer ", 3},
    {"go", Where::Contains, "chan ", 2},
    // Rust
    {"rust", Where::Starts, "fn ", 4},
    {"rust", Where::Starts, "pub fn ", 5},
    {"rust", Where::Contains, "let mut ", 5},
    {"rust", Where::Starts, "use std::", 6},
    {"rust", Where::Starts, "impl ", 4},
    {"rust", Where::Contains, "println!(", 5},
    {"rust", Where::Starts, "#[derive(", 6},
    {"rust", Where::Contains, "&str", 3},
    {"rust", Where::Contains, "&self", 3},
    {"rust", Where::Contains, "Vec<", 2},
    {"rust", Where::Contains, "Some(", 2},
    {"rust", Where::Starts, "match ", 2},
};

// Line shapes that no single rule sees: "key: value" lines (YAML's mappings) and NAME=value lines
// (shell variables).
class Structure
{
public:
    // tabbed: the line starts with a tab, as a make recipe's does.
    void look(QStringView line, bool tabbed)
    {
        // Counted before the early return below, because yamlScore() and shellScore() measure
        // their shapes as a share of all lines looked at. The line must not be empty:
        // isDeclaration() reads its last character. It must also come without indentation, since
        // most tests begin at the first character, which is why the tab is told separately.
        ++m_lines;
        // The counters do not exclude each other: "# Title" counts here and as a heading, and
        // "all:" is both a possible target and a key. Each score reads just the counters it needs.
        if (line.startsWith(QLatin1Char('#')))
            ++m_hashLines;
        if (isDeclaration(line))
            ++m_declarations;
        if (isHereStatement(line))
            ++m_hereStatements;
        // Level 1 goes to m_titles and levels 2 to 6 to m_sections, so the two always add up to
        // m_headings. "## Usage" gives level 2 and counts as a section.
        const int level = headingLevel(line);
        if (level > 0) {
            ++m_headings;
            ++(level == 1 ? m_titles : m_sections);
        }
        // A line such as "Note: this has six words here" passes as a sentence, but it begins as a
        // mapping does, so it is left to the keys and is not counted twice.
        if (isProse(line) && !isKey(line)) {
            ++m_prose;
            // The second search begins two characters after the first backtick, so an empty pair
            // is not code by itself. In "Call `f` to start" the first is at 5 and the search from
            // 7 finds the one at 7. A line adds at most one, however many pairs it has.
            const qsizetype tick = line.indexOf(QLatin1Char('`'));
            if (tick >= 0 && line.indexOf(QLatin1Char('`'), tick + 2) > tick)
                ++m_inlineCode;
        }
        // A recipe: a tabbed line right under a target ("name: prerequisites") or another recipe line.
        const bool target = !tabbed && isTarget(line);
        // For "all: main.o" and then two tabbed lines, the first line sets the flag and each
        // tabbed line counts one. A tabbed line with no target above it counts nothing.
        if (tabbed && m_inRecipe)
            ++m_recipes;
        // A tabbed line hands the flag on, an untabbed one sets it only when it is a target
        // itself. This has to happen before the return for list items, or a "- " line would leave
        // an old recipe open.
        m_inRecipe = target || (tabbed && m_inRecipe);
        QStringView rest = line;
        // A list item may open a mapping: "- name: build" becomes "name: build" and counts as a
        // key, "- build" counts as an item. The two counters never take the same line, so their
        // sum is a number of lines.
        if (rest.startsWith(QLatin1String("- "))) {
            rest = rest.mid(2).trimmed();
            if (!isKey(rest)) {
                ++m_items;
                // A plain item is done here; it can be no assignment, as its first character is
                // "-".
                return;
            }
        }
        // Keys are tested before assignments, and a line counts for one of them at most.
        if (isKey(rest))
            ++m_keys;
        else if (isAssignment(line))
            ++m_assignments;
    }
    // Most lines are mappings (and list items): YAML.
    // commented: "#" comment lines were seen. A configuration of a comment and one "key: value"
    // line is YAML too.
    int yamlScore(bool commented) const
    {
        // No line is in two of these three counters, because "#" cannot stand in a key's name or
        // begin an item. Their sum therefore equals m_lines only if every line is a key, an item
        // or a "#" line. One comment and one key give 1 + 0 + 1 == 2, so the floor is 3.
        const int floor = commented && m_keys >= 1 && m_keys + m_items + m_hashLines == m_lines ? 3 : 0;
        // Two keys at least, and six lines in ten, computed in whole numbers. With 5 keys and 1
        // item in 10 lines, 60 is not below 60 and the score is 6; with 4 keys and 1 item in 9
        // lines, 50 is below 54 and just the floor is left. A list without keys never gets past
        // this.
        if (m_keys < 2 || 10 * (m_keys + m_items) < 6 * m_lines)
            return floor;
        // Grows with the text up to 12. The floor matters for short ones: two keys under a comment
        // would give 2, and get 3.
        return std::max(floor, std::min(m_keys + m_items, 12));
    }
    // One assignment may stand in many languages, so it takes two, and at least half of the lines:
    // 3 of 6 score 3, 3 of 7 score nothing. The result does not grow with their number.
    int shellScore() const { return m_assignments >= 2 && 2 * m_assignments >= m_lines ? 3 : 0; }
    // The cap is reached with the third recipe line.
    int makeScore() const { return std::min(3 * m_recipes, 9); }
    // Declarations and statements in C's own words ("static int x;", "struct s {"): C's or C++'s, so
    // they score for both, and what else a line shows tells them apart.
    int cScore() const { return std::min(m_declarations, 4); }
    // Headings over prose, and `code` in prose: a document.
    int markdownScore() const
    {
        // Many "# Title" lines are rather "#" comments: a document has one title and then sections.
        return std::min(m_titles, 2) + std::min(2 * m_sections, 6) +
               (m_headings > 0 && m_prose >= 2 ? 3 : 0) + std::min(m_inlineCode, 3);
    }
    // "print <<END;", "return <<'END';": a here-document as a statement is Perl's.
    int perlScore() const { return m_hereStatements > 0 ? 4 : 0; }

private:
    // "name:" or "name: value", the name one word (letters, digits, "_-.$/"), the value not ended as
    // a statement or a list in code is ("color: red;", "a: 1,").
    static bool isKey(QStringView line)
    {
        // Takes the longest run of name characters, then looks at what stopped it. In "runs-on:
        // linux" that is the colon at 7; in "two words: x" it is the blank at 3, so this is no
        // key. Words that close with a colon in code, such as "public:", pass too, and the share
        // of lines asked for in yamlScore() keeps a few of them from counting.
        qsizetype i = 0;
        while (i < line.size()) {
            const QChar c = line.at(i);
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
                  c == QLatin1Char('.') || c == QLatin1Char('$') || c == QLatin1Char('/')))
                break;
            ++i;
        }
        // An empty line and a line that begins with a colon end here with i at 0, a single bare
        // word with i at the line's end. From here on the line has a name and a colon, so back()
        // below has a character to read.
        if (i == 0 || i >= line.size() || line.at(i) != QLatin1Char(':'))
            return false;
        // A value has to stand apart from the colon, which rules out "std::move" and the start of
        // a web address. With nothing after the colon the key is complete, as for a nested
        // mapping.
        if (i + 1 < line.size() && line.at(i + 1) != QLatin1Char(' '))
            return false;
        // For a bare "name:" this is the colon itself, which passes.
        const QChar last = line.back();
        return last != QLatin1Char(';') && last != QLatin1Char(',') && last != QLatin1Char('{') &&
               last != QLatin1Char('(');
    }
    // "name: prerequisites" or "name:", the name without blanks (a YAML key has its value after a
    // blank too: only the tabbed line below tells a target).
    static bool isTarget(QStringView line)
    {
        // The first colon decides. "main.o: main.c" is a target; "CC := gcc" is not, for the blank
        // before its colon, nor is "CC:=gcc", for the "=" after it. A colon in front, or none,
        // gives no name.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0 || line.left(colon).contains(QLatin1Char(' ')) ||
            line.left(colon).contains(QLatin1Char('=')))
            return false;
        // The size is compared first, so that at() is not asked for a character past the end of
        // "all:".
        return colon + 1 == line.size() || line.at(colon + 1) == QLatin1Char(' ');
    }
    // NAME=value without blanks around "=".
    static bool isAssignment(QStringView line)
    {
        // "PATH=/bin" stops at 4 and passes. "x = 1" stops at the blank, "a==b" and "a= b" fail on
        // the character after "=", and "A=" fails because a value is asked for. That length test
        // comes before both reads, so neither goes past the end.
        qsizetype i = 0;
        while (i < line.size() && (line.at(i).isLetterOrNumber() || line.at(i) == QLatin1Char('_')))
            ++i;
        return i > 0 && !line.at(0).isDigit() && i + 1 < line.size() && line.at(i) == QLatin1Char('=') &&
               line.at(i + 1) != QLatin1Char('=') && line.at(i + 1) != QLatin1Char(' ');
    }

    // Asks for two signs at once, a leading word and an ending that code has, since "long " or
    // "void " can begin a sentence too. "static int x;" and "void run()" pass, "long lines are
    // wrapped" does not. The line must not be empty.
    static bool isDeclaration(QStringView line)
    {
        // The blank closes each word, so that "int " does not fit "integer" or "interface".
        static const char* const words[] = {"static ", "struct ", "unsigned ", "void ",    "int ",
                                            "char ",   "extern ", "enum ",     "typedef ", "long ",
                                            "double ", "float ",  "union "};
        const QChar last = line.back();
        if (last != QLatin1Char(';') && last != QLatin1Char('{') && last != QLatin1Char(')') &&
            last != QLatin1Char(','))
            return false;
        for (const char* word : words)
            if (line.startsWith(QLatin1StringView(word)))
                return true;
        return false;
    }
    // "<<'END';", "<<\"END\",", "<<END;": a here-document's tag followed by the statement's end or
    // a list's comma.
    static bool isHereStatement(QStringView line)
    {
        // Only the first "<<" in the line is looked at.
        const qsizetype at = line.indexOf(QLatin1String("<<"));
        if (at < 0)
            return false;
        QStringView rest = line.mid(at + 2);
        const bool quoted = rest.startsWith(QLatin1Char('\'')) || rest.startsWith(QLatin1Char('"'));
        // Kept so that the closing mark must be the same as the opening one. Without quotes it
        // stays null and is not read.
        const QChar quote = quoted ? rest.front() : QChar();
        if (quoted)
            rest = rest.mid(1);
        // The tag is a run of capitals, digits and "_". A shift or a stream output written with a
        // blank, "x << 2;", has no tag here and ends with i at 0.
        qsizetype i = 0;
        while (i < rest.size() &&
               (rest.at(i).isUpper() || rest.at(i).isDigit() || rest.at(i) == QLatin1Char('_')))
            ++i;
        if (i == 0)
            return false;
        if (quoted) {
            if (i >= rest.size() || rest.at(i) != quote)
                return false;
            // For "print <<'END';" the tag ends at 3 on the closing quote and ";" is left. After a
            // quoted tag blanks may come before the mark, and more may follow it.
            rest = rest.mid(i + 1).trimmed();
            return rest.startsWith(QLatin1Char(';')) || rest.startsWith(QLatin1Char(','));
        }
        // Without quotes the ";" must directly follow the tag and end the line. Shell's "cat
        // <<EOF" has nothing after the tag and so does not count.
        return i + 1 == rest.size() && rest.at(i) == QLatin1Char(';');
    }
    // "# Title", "## Two words": one to six "#", a blank, a few words not ended as a sentence is, no
    // code's marks (a "#" comment is a sentence, "# RUN: %{lit} -j2", or a line of code). 0 when not one.
    static int headingLevel(QStringView line)
    {
        // The marks are counted first, since their number is also the result.
        int level = 0;
        while (level < line.size() && line.at(level) == QLatin1Char('#'))
            ++level;
        // The length test keeps at() inside the line when it is made of "#" alone. "#include" has
        // no blank after the mark and is no heading, nor is a line of seven "#".
        if (level == 0 || level > 6 || level + 1 >= line.size() || line.at(level) != QLatin1Char(' '))
            return 0;
        const QStringView title = line.mid(level + 1).trimmed();
        // Ten blanks mean eleven words or more, which is too long for a title.
        if (title.isEmpty() || title.count(QLatin1Char(' ')) >= 10)
            return 0;
        // These marks matter at the end alone: "## Usage: build" is still a heading of level 2, "#
        // Build it:" is none.
        for (const char mark : {'.', ',', ';', ':'})
            if (title.endsWith(QLatin1Char(mark)))
                return 0;
        // These are refused anywhere in the title, so "# CC=gcc", a setting put in a comment,
        // scores nothing.
        for (const char mark : {'%', '{', '}', '=', '$', ';', '\\'})
            if (title.contains(QLatin1Char(mark)))
                return 0;
        return level;
    }
    // A sentence: six words or more, none of code's marks.
    static bool isProse(QStringView line)
    {
        // Begins at 1 because words are counted by the blanks between them: five blanks make six
        // words. Two blanks in a row count as two.
        int words = 1;
        for (const QChar c : line) {
            if (c == QLatin1Char(' '))
                ++words;
            else if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') ||
                     c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                     c == QLatin1Char('$') || c == QLatin1Char('\\'))
                return false;
        }
        // The first character is read only when there are six words, so an empty line does no
        // harm. It must be a letter, which leaves out headings, list items, table rows and "#"
        // comments.
        return words >= 6 && line.front().isLetter();
    }

    // The whole that the shares in yamlScore() and shellScore() are taken of.
    int m_lines = 0;
    int m_declarations = 0;
    // Every line that begins with "#", headings and "#include" among them; only the floor in
    // yamlScore() reads it.
    int m_hashLines = 0;
    int m_hereStatements = 0;
    int m_headings = 0;
    // Capped at 2 in markdownScore(), so a script with twenty short "#" comments gets no more from
    // them than a text with two titles.
    int m_titles = 0;
    int m_sections = 0;
    int m_prose = 0;
    int m_inlineCode = 0;
    int m_keys = 0;
    // List items that are not keys themselves; those are in m_keys.
    int m_items = 0;
    int m_assignments = 0;
    int m_recipes = 0;
    // Whether the line before was a target or a recipe line below one. It is the one thing look()
    // remembers about the order of lines.
    bool m_inRecipe = false;
};

} // namespace LanguageGuess::detail
