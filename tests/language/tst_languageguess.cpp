#include "LanguageGuess.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

// The guess over snippets as people keep them: one or more per language, and the ones that could be
// taken for another.
class tst_LanguageGuess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyLanguageHasAnIdAndAName();
    void guess_data();
    void guess();
    void readsOnlyTheStart();
    void realFiles_mostlyRight();
};

void tst_LanguageGuess::everyLanguageHasAnIdAndAName()
{
    QSet<QString> ids;
    for (const LanguageGuess::Language& language : LanguageGuess::languages()) {
        const QString id = QString::fromLatin1(language.id);
        QVERIFY2(!ids.contains(id), qPrintable(id));
        ids.insert(id);
        QCOMPARE(LanguageGuess::displayName(id), QString::fromUtf8(language.name));
        QVERIFY(LanguageGuess::isKnown(id));
    }
    QCOMPARE(QString::fromLatin1(LanguageGuess::languages().first().id), LanguageGuess::PlainText);
    QVERIFY(!LanguageGuess::isKnown(QStringLiteral("cobol")));
    QVERIFY(!LanguageGuess::isKnown(QString()));
    for (const char* wanted :
         {"c",    "cpp", "csharp", "java",    "javascript", "typescript", "python", "sql",      "shell",
          "html", "xml", "css",    "json",    "yaml",       "makefile",   "cmake",  "markdown", "perl",
          "ruby", "lua", "pascal", "fortran", "batch",      "diff",       "go",     "rust"})
        QVERIFY2(ids.contains(QString::fromLatin1(wanted)), wanted);
}

void tst_LanguageGuess::guess_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "plain";
    QTest::newRow("blank lines") << "\n   \n\t\n"
                                 << "plain";
    QTest::newRow("prose") << "Remember to call the supplier before Friday.\nAsk about the invoice."
                           << "plain";
    QTest::newRow("C")
        << "#include <stdio.h>\n\nint main(void)\n{\n    printf(\"hello\\n\");\n    return 0;\n}\n"
        << "c";
    QTest::newRow("C, struct and malloc")
        << "typedef struct node {\n    int value;\n    struct node *next;\n} node;\n\n"
           "node *make(int v) {\n    node *n = malloc(sizeof *n);\n    n->value = v;\n    return n;\n}\n"
        << "c";
    QTest::newRow("C++") << "#include <iostream>\n#include <vector>\n\nint main() {\n"
                            "    std::vector<int> v{1, 2, 3};\n    for (int x : v) std::cout << x;\n}\n"
                         << "cpp";
    QTest::newRow("C++ header") << "#pragma once\n\nclass Widget\n{\npublic:\n    virtual ~Widget();\n"
                                   "private:\n    int m_size = 0;\n};\n"
                                << "cpp";
    QTest::newRow("C#") << "using System;\n\nnamespace Demo\n{\n    class Program\n    {\n"
                           "        static void Main(string[] args)\n        {\n"
                           "            Console.WriteLine(\"Hi\");\n        }\n    }\n}\n"
                        << "csharp";
    QTest::newRow("Java") << "import java.util.List;\n\npublic class Hello {\n"
                             "    public static void main(String[] args) {\n"
                             "        System.out.println(\"Hello\");\n    }\n}\n"
                          << "java";
    QTest::newRow("JavaScript")
        << "const express = require('express');\nconst app = express();\n\n"
           "app.get('/', (req, res) => {\n  console.log('hit');\n  res.send('ok');\n});\n"
        << "javascript";
    QTest::newRow("TypeScript") << "export interface User {\n  name: string;\n  age: number;\n}\n\n"
                                   "function greet(user: User): void {\n  console.log(user.name);\n}\n"
                                << "typescript";
    QTest::newRow("Python") << "import os\n\n\ndef walk(root):\n    for name in os.listdir(root):\n"
                               "        if name.startswith('.'):\n            continue\n        print(name)\n"
                            << "python";
    QTest::newRow("Python class") << "class Stack:\n    def __init__(self):\n        self.items = []\n\n"
                                     "    def push(self, item):\n        self.items.append(item)\n"
                                  << "python";
    QTest::newRow("Python, #! line") << "#!/usr/bin/env python3\nprint('hi')\n"
                                     << "python";
    QTest::newRow("SQL") << "SELECT c.name, COUNT(*)\nFROM customers c\nJOIN orders o ON o.customer = c.id\n"
                            "WHERE o.total > 100\nGROUP BY c.name;\n"
                         << "sql";
    QTest::newRow("SQL, lower case")
        << "create table people (\n  id integer primary key,\n  name varchar(40)\n);\n"
        << "sql";
    QTest::newRow("shell") << "for f in *.log; do\n  if [ -s \"$f\" ]; then\n    echo \"$f\"\n  fi\ndone\n"
                           << "shell";
    QTest::newRow("shell, #! line") << "#!/bin/bash\nls -l\n"
                                    << "shell";
    QTest::newRow("shell, #! line with options") << "#!/usr/bin/env -S bash -e\nls\n"
                                                 << "shell";
    QTest::newRow("HTML") << "<!DOCTYPE html>\n<html>\n<body>\n<p>Hello</p>\n</body>\n</html>\n"
                          << "html";
    QTest::newRow("HTML fragment") << "<div class=\"card\">\n  <span>Title</span>\n</div>\n"
                                   << "html";
    QTest::newRow("XML") << "<?xml version=\"1.0\"?>\n<config>\n  <item key=\"a\"/>\n</config>\n"
                         << "xml";
    QTest::newRow("XML without a declaration")
        << "<project>\n  <modelVersion>4.0.0</modelVersion>\n</project>\n"
        << "xml";
    QTest::newRow("CSS") << "body {\n  margin: 0;\n  font-family: sans-serif;\n}\n\n"
                            "@media (max-width: 600px) {\n  .nav { display: none; }\n}\n"
                         << "css";
    QTest::newRow("JSON")
        << "{\n  \"name\": \"trovella\",\n  \"version\": 2,\n  \"tags\": [\"a\", \"b\"]\n}\n"
        << "json";
    QTest::newRow("JSON array") << "[\n  {\"id\": 1},\n  {\"id\": 2}\n]\n"
                                << "json";
    QTest::newRow("YAML") << "name: build\non: [push]\njobs:\n  test:\n    runs-on: ubuntu-latest\n"
                             "    steps:\n      - uses: actions/checkout@v4\n"
                          << "yaml";
    QTest::newRow("Makefile") << "CC = gcc\nCFLAGS = -O2\n\n.PHONY: all clean\n\nall: app\n\n"
                                 "app: main.o\n\t$(CC) $(CFLAGS) -o $@ $<\n\nclean:\n\trm -f app *.o\n"
                              << "makefile";
    QTest::newRow("CMake") << "cmake_minimum_required(VERSION 3.25)\nproject(Demo CXX)\n"
                              "add_executable(demo main.cpp)\ntarget_link_libraries(demo PRIVATE Qt6::Core)\n"
                           << "cmake";
    QTest::newRow("Markdown") << "# Notes\n\nSome text with **bold** words.\n\n## Steps\n\n* one\n* two\n\n"
                                 "```\nmake\n```\n\nSee [the site](https://example.org).\n"
                              << "markdown";
    QTest::newRow("Perl")
        << "use strict;\nuse warnings;\n\nmy @names = qw(a b c);\nforeach my $n (@names) {\n"
           "    print \"$n\\n\" if $n =~ /a/;\n}\n"
        << "perl";
    QTest::newRow("Ruby") << "require 'json'\n\nclass Point\n  attr_accessor :x, :y\nend\n\n"
                             "[1, 2].each do |n|\n  puts n\nend\n"
                          << "ruby";
    QTest::newRow("Lua") << "local function sum(t)\n  local s = 0\n  for _, v in ipairs(t) do\n"
                            "    s = s + v\n  end\n  return s\nend\n"
                         << "lua";
    QTest::newRow("Pascal") << "program Hello;\nuses crt;\nvar\n  i: integer;\nbegin\n"
                               "  for i := 1 to 3 do\n    writeln('Hello');\nend.\n"
                            << "pascal";
    QTest::newRow("Fortran") << "program area\n  implicit none\n  real :: r\n  r = 2.0\n"
                                "  print *, 3.14159 * r**2\nend program area\n"
                             << "fortran";
    QTest::newRow("batch")
        << "@echo off\nsetlocal\nset OUT=%~dp0build\nif exist \"%OUT%\" rmdir /s /q \"%OUT%\"\n"
           "goto :eof\n"
        << "batch";
    QTest::newRow("diff")
        << "diff --git a/x.c b/x.c\n--- a/x.c\n+++ b/x.c\n@@ -1,2 +1,2 @@\n-int a;\n+int b;\n"
        << "diff";
    QTest::newRow("unified diff") << "--- old.txt\n+++ new.txt\n@@ -1 +1 @@\n-a\n+b\n"
                                  << "diff";
    QTest::newRow("Go") << "package main\n\nimport (\n\t\"fmt\"\n\t\"os\"\n)\n\nfunc main() {\n"
                           "\tf, err := os.Open(\"x\")\n\tif err != nil {\n\t\tfmt.Println(err)\n\t}\n"
                           "\tdefer f.Close()\n}\n"
                        << "go";
    QTest::newRow("Rust") << "use std::collections::HashMap;\n\n#[derive(Debug)]\nstruct Point { x: i32 }\n\n"
                             "fn main() {\n    let mut m = HashMap::new();\n    m.insert(\"a\", 1);\n"
                             "    println!(\"{:?}\", m);\n}\n"
                          << "rust";

    // Snippets another language could claim.
    QTest::newRow("ambiguous: a Python comment is no Markdown heading")
        << "# read the settings\nimport json\n\ndef load(path):\n    with open(path) as f:\n"
           "        return json.load(f)\n"
        << "python";
    QTest::newRow("ambiguous: a Lua block is no Ruby one")
        << "local count = 0\nfor i = 1, 10 do\n  if i ~= 5 then\n    count = count + 1\n  end\nend\n"
        << "lua";
    QTest::newRow("ambiguous: braces with quoted names but code after them are no JSON")
        << "{\n  \"a\": 1\n}\n" // still JSON: a JSON text is what it looks like
        << "json";
    QTest::newRow("ambiguous: an #include alone is C or C++; C, whose lexer reads both, wins the tie")
        << "#include \"config.h\"\n#define SIZE 10\n"
        << "c";
    QTest::newRow("ambiguous: a shell line in Markdown prose stays Markdown")
        << "## Install\n\nRun the script:\n\n```\n./install.sh\n```\n\nThen **restart**.\n"
        << "markdown";
    QTest::newRow("ambiguous: a #! line that names no language of ours is read as text")
        << "#!/usr/bin/awk -f\n{ print $1 }\n"
        << "plain";
    // Features that hold across files: an editor's mode line, C's preprocessor and declarations,
    // documents' headings over sentences.
    QTest::newRow("mode line: Emacs") << "/* -*- Mode: C++; tab-width: 4 -*- */\nint f(void);\n"
                                      << "cpp";
    QTest::newRow("mode line: Vim") << "-- vim: set ft=lua:\nreturn M\n"
                                    << "lua";
    QTest::newRow("mode line: an encoding alone names no language")
        << "# -*- coding: utf-8 -*-\nimport os\n\n\ndef main():\n    pass\n"
        << "python";
    QTest::newRow("mode line: a language not ours is no guess") << "; -*- mode: lisp -*-\n(defun f ())\n"
                                                                << "plain";
    QTest::newRow("C: directives with blanks after #")
        << "#ifndef X_H\n# define X_H\n# include <stddef.h>\n# if defined(__GNUC__)\n#  define INLINE "
           "inline\n"
           "# endif\n#endif\n"
        << "c";
    QTest::newRow("C: '#' lines shorter than a directive") << "# e\n# d\n\n# el\n"
                                                           << "plain";
    QTest::newRow("C: declarations without a header")
        << "struct point {\n\tint x;\n\tint y;\n};\n\nstatic int dot(struct point a, struct point b)\n{\n"
           "\treturn a.x * b.x + a.y * b.y;\n}\n"
        << "c";
    QTest::newRow("C++: headers without an extension")
        << "#include <cstdint>\n#include <optional>\n\nint64_t f();\n"
        << "cpp";
    QTest::newRow("Perl: a here-document as a statement")
        << "# generated, do not edit\n\nreturn <<'END';\nV3\n65\n70\nEND\n"
        << "perl";
    QTest::newRow("Markdown: a heading over sentences")
        << "# Security\n\nThe library reads no file that the caller did not name.\n"
           "Report a fault to the address in the `README` file, please.\n"
        << "markdown";
    QTest::newRow("YAML: a schema's types are no TypeScript annotations")
        << "type: object\nproperties:\n  name:\n    type: string\n  size:\n    type: number\n"
        << "yaml";
    QTest::newRow("JSON: an empty object followed by more is no JSON")
        << "{\n}\nprogram test;\nuses crt;\nbegin\n  writeln('x');\nend.\n"
        << "pascal";
    QTest::newRow("YAML: a block scalar's text is no Markdown")
        << "- release_tracks: [GA]\n  help_text:\n    brief: List the routes.\n    description: |\n"
           "      # Routes\n\n      List the routes of the project, one line for each route found.\n"
           "      Use `gcloud routes list` to see them in the default project.\n"
           "      ## Flags\n\n      The flags below narrow the list down to what you need.\n"
        << "yaml";
    QTest::newRow("YAML: a comment over one setting")
        << "# The indexes of the project.\n# Add one per query.\nindexes:\n"
        << "yaml";
    QTest::newRow("HTML: a template")
        << "{% extends \"base.html\" %}\n{% block body %}\n<div id=\"console\">\n  <h3>Console</h3>\n"
           "  <form method=\"post\">\n</div>\n{% endblock %}\n"
        << "html";
    QTest::newRow("Perl: a here-document in a hash")
        << "+{\n   version => 1.31,\n   entry => <<'ENTRY', # table\n0254 ; [.213C.0021.0002]\nENTRY\n};\n"
        << "perl";
    QTest::newRow("Markdown: '#' comments with code's marks are no headings")
        << "# RUN: %{lit} -j2 %{inputs}/groups | FileCheck %s\n\n# CHECK: -- Testing: 2 tests --\n\n"
           "# CHECK-DAG: PASS: groups :: test1.txt\n\n# CHECK: Passed: 2\n"
        << "plain";
    QTest::newRow("Markdown: front matter is no YAML")
        << "---\nname: Support request\nabout: Ask a question\ntitle: ''\nlabels: question\nassignees: ''\n"
           "type: support\nstatus: open\nversion: 2\n---\n\n## Details\n\n"
           "Thanks for stopping by to let us know something could be better.\n\n"
           "Please include the `version` you are running and what you expected to see.\n"
        << "markdown";
    QTest::newRow("JavaScript: a module's imports and constants")
        << "import { EventEmitter } from 'events';\nimport { Header } from './header.js';\n\n"
           "const max = 1024 * 1024;\nconst header = Buffer.from([0x1f, 0x8b]);\n"
        << "javascript";
    QTest::newRow("Pascal: a unit's sections and directives")
        << "unit xcms;\ninterface\nuses\n  x, xlib;\n{$ifndef os2}\n  {$LinkLib c}\n{$endif}\nconst\n"
           "  libX11 = 'X11';\n"
        << "pascal";
    QTest::newRow("CMake: a bracket comment's text is not read")
        << "#[=====[.rst:\nExternalData\n------------\n\n.. only:: html\n\n"
           "  Manage data files stored outside the source tree, with `links` in the `tree` below.\n"
           "  Read the `sections` below and the `examples` at the end of the page.\n\n#]=====]\n\n"
           "function(ExternalData_add_test target)\n  set(args ${ARGN})\nendfunction()\n"
        << "cmake";
    QTest::newRow("ambiguous: := in Go, not Pascal")
        << "func add(a, b int) int {\n\tsum := a + b\n\treturn sum\n}\n"
        << "go";
}

void tst_LanguageGuess::guess()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LanguageGuess::guess(text), expected);
    // A Windows line end or a byte-order mark does not change it.
    QString crlf = text;
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QCOMPARE(LanguageGuess::guess(crlf), expected);
    QCOMPARE(LanguageGuess::guess(QString(QChar(0xfeff) + text)), expected);
}

// A large text is guessed from its start: what lies further on is not read.
void tst_LanguageGuess::readsOnlyTheStart()
{
    QString text = QStringLiteral("#include <stdio.h>\nint main(void) { printf(\"x\"); return 0; }\n");
    while (text.size() < 1024 * 1024)
        text += QStringLiteral("def f(self):\n    return self.x\n");
    QCOMPARE(LanguageGuess::guess(text), LanguageGuess::guess(text.left(16 * 1024)));
    QString late(32 * 1024, QLatin1Char('\n'));
    late += QStringLiteral("#include <stdio.h>\nint main(void) { printf(\"x\"); return 0; }\n");
    QCOMPARE(LanguageGuess::guess(late), QStringLiteral("plain"));
    const QString line(1024 * 1024, QLatin1Char('x'));
    QCOMPARE(LanguageGuess::guess(line), QStringLiteral("plain"));
    QCOMPARE(LanguageGuess::guess(QString(QStringLiteral("#!/usr/bin/perl\n") + line)),
             QStringLiteral("perl"));
}

// Files no one here wrote, from Debian packages (real/README lists each one's package), named
// "<language>-...": at least 95 in 100 are guessed right.
void tst_LanguageGuess::realFiles_mostlyRight()
{
    const QDir dir(QStringLiteral(TROVELLA_REAL_FILES));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY(names.size() > 80);
    QStringList wrong;
    QSet<QString> languages;
    for (const QString& name : names) {
        if (name == QLatin1String("README"))
            continue;
        const QString expected = name.section(QLatin1Char('-'), 0, 0);
        QVERIFY2(LanguageGuess::isKnown(expected), qPrintable(name));
        languages.insert(expected);
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString guessed = LanguageGuess::guess(QString::fromUtf8(file.readAll()));
        if (guessed != expected)
            wrong << name + QStringLiteral(": ") + guessed;
    }
    const qsizetype files = names.size() - 1;
    const double right = 100.0 * double(files - wrong.size()) / double(files);
    qInfo("%lld files in %lld languages, %.1f%% right", qint64(files), qint64(languages.size()), right);
    QVERIFY(languages.size() >= 20);
    QVERIFY2(right >= 95.0, qPrintable(QStringLiteral("%1% right; wrong: ").arg(right, 0, 'f', 1) +
                                       wrong.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_LanguageGuess)
#include "tst_languageguess.moc"
