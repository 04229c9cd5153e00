<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>CFileObject</name>
    <message>
        <source>The file name &quot;%1&quot; has %2 characters; names of more than %3 characters cannot be stored. Rename the file, or a copy of it, and add it again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stored file could not be read whole.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file was given to store.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File not found: &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a folder, not a file; only files can be stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a regular file; only files can be stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; could not be read whole; it may have changed while it was being stored.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CRecordObject</name>
    <message>
        <source>Invalid use of Null</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type mismatch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object variable or With block variable not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This Record is About to be deleted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This record has been deleted</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Channel</name>
    <message>
        <source>The folder &apos;%1&apos; cannot be made: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &apos;%1&apos; belongs to another user.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &apos;%1&apos; is open to other users.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &apos;%1&apos; has too long a path for the program&apos;s channel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The running Trovella Tool is busy (a dialog is open); nothing was done.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The request is not understood.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The running Trovella Tool is another version; close it and try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChannelCommands</name>
    <message>
        <source>The library &apos;%1&apos; could not be opened; the window says why.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The running Trovella Tool is closing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The request is not understood.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The window has another library open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No library is open, so &apos;%1&apos; cannot be imported. Open a library first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the top level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import the items of &apos;%1&apos; under %2?</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Imported %n item(s).</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>The file ended after %1 of its %2 items: it is cut short. Imported the items it holds whole; the rest is missing.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Cli</name>
    <message>
        <source>Cannot write the output: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Displays this help and exits.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library to use (a .mdb file); without it, the library last opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library&apos;s path is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no library at &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a folder, not a library file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--%1 takes a whole number of at least %2, not &apos;%3&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prints the items that hold every word, as the window&apos;s search lists them:
ID, path and matching line, tab-separated.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One JSON object per line, with the whole fields.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At most this many hits (200).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only items that hold the words in this field: name, code, notes, usage or files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>words</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What to find.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WORDS...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name the words to find.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--field takes name, code, notes, usage or files, not &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prints an item&apos;s code (or its notes or usage) exactly as stored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item&apos;s notes instead of its code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item&apos;s usage text instead of its code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The whole item as one JSON object.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item&apos;s ID, or its path (&quot; &gt; &quot; between the names).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ID|PATH</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--notes, --usage and --json cannot be combined.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name one item, by its ID or its path.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prints the tree of items as indented lines: the name, a tab, the ID.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only this many levels.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One JSON object per item.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tree takes no arguments.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writes items to an exchange file (.trv): the whole library, or one item with everything below it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item to export with its subtree.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Write characters the exchange file cannot hold as &apos;?&apos; (without it, such an export is refused).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The exchange file to write.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name the exchange file to write.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file&apos;s path is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many items for one exchange file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n item(s) hold characters that the exchange file cannot hold; nothing was written (--lossy writes them as &apos;?&apos;).</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Cannot read standard input: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standard input is not UTF-8 text; nothing was added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds an item with the code read from standard input; prints its ID.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item to add it under (0: the top level).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The new item&apos;s name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NAME</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its language (default: guessed from the code).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its notes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TEXT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Its usage text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>add takes no arguments; the code comes from standard input.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name the item to add under with --into (0: the top level).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name the new item with --name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown language &apos;%1&apos;; known are: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file ended after %1 of its %2 items: it is cut short. Imported the items it holds whole; the rest is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item to add them under (default 0: the top level).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The exchange file to read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name the exchange file to import.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no file &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown command &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>exchange, folder, markdown or vscode (default: told by the file&apos;s name, else exchange).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--format takes exchange, folder, markdown or vscode, not &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds the items of an exchange file (.trv), a folder, a Markdown file or a VS Code snippet file under an item.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file&apos;s format: exchange, folder, markdown or vscode (default: told by its name).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot tell the format of &apos;%1&apos;; name it with --format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library&apos;s file could not be read: it was cut short or failed while it was read.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CodeEditor</name>
    <message>
        <source>Undo (in the text)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo (in the text)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in (in the text)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom out (in the text)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal size (in the text)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+Wheel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zoom in or out (in the text)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CodeEditorFindBar</name>
    <message>
        <source>Find and replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text to find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replacement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match case</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Whole words</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find the previous match (Shift+Enter)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find the next match (Enter)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace this match and find the next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace every match in the text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close (Escape)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n replaced</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CodeLibrary</name>
    <message>
        <source>The library &apos;%1&apos; is open in another Trovella Tool (in another session or by another user); it was not opened here. Close it there first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot replace the backup %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No library is open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item with key %1 is no longer in the library; it may have been deleted by another program. Nothing was exported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item with key %1 has no description, and an import ends at an item without one. Give it a description first. Nothing was exported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item &quot;%1&quot; (key %2) cannot be exported. %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No library is open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; is open in another Trovella Tool (%2, perhaps through another path to its folder); it was not opened here. Close it there first. If that program no longer runs, delete the file &apos;%3&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CodeModule</name>
    <message>
        <source>Object variable or With block variable not set</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CodeTree</name>
    <message>
        <source>Code item description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code tree</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CodeTreeModel</name>
    <message>
        <source>The tree is too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A code item cannot be moved under itself or one of its own items.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code Library</source>
        <extracomment>The caption of the tree&apos;s root, above every code item.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 code item row(s) lack an ID, a ParentID or a Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (parent %2)</source>
        <extracomment>A code item whose parent is missing: its key and the parent&apos;s key.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Element not found: the parent of %1 code item(s) does not exist, first %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 group(s) of code items are their own ancestors, first %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1. They are shown under the root.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The descriptions of the library are too long to be shown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Displays this help and exits.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Displays the version and exits.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>library</source>
        <extracomment>The name of the program&apos;s one argument in its --help.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library file to open (a .mdb file). Without it, the library last opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[library]</source>
        <extracomment>The program&apos;s one argument in the usage line of its --help; the same word as &quot;library&quot;.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only one library can be opened at a time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library&apos;s path is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no library at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a folder, not a library file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a regular file, so it is no library.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the quick-find window of the running Trovella Tool (started when none runs).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trovella Tool keeps a personal library of code snippets.
With a library named, it opens that library; a running Trovella Tool
of this user opens it instead and comes to the front. An exchange file
(.trv) named is offered for import.

Commands (each has --help): find, show, add, import, export, tree.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--quick takes no library.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Database</name>
    <message>
        <source>The library &apos;%1&apos; is read-only; it cannot be opened for changes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder of the library &apos;%1&apos; cannot be written, so changes could not be saved safely.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; was replaced by another file while it was being opened; it was not opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; already exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; cannot be created: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A table needs a name and at least one field.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A transaction is already active.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You tried to commit or roll back a transaction without first beginning one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The transaction was rolled back by the engine after a failure; its changes were not saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library is closed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot find the input table or query &apos;%1&apos;. Make sure it exists and that its name is spelled correctly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a folder, not a library file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a named pipe (FIFO), not a library file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a socket, not a library file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is a device, not a library file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a regular file, not a library file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; cannot be read: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not find file &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; is damaged: the file is shorter than its contents (%2 of %3 bytes); it may have been cut off while copying.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Out of memory opening &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; is in use by another program (locked). Close it there and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; is damaged: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The copy &apos;%1&apos; cannot be created: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; is in use by another program (locked).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compacting &apos;%1&apos; into &apos;%2&apos; failed: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The compacted copy &apos;%1&apos; could not be written to disk: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The compacted library could not replace &apos;%1&apos;: %2; the library was left as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is no longer the library that was opened: another file has taken its place. It was not compacted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is not a library (it has neither CodeItems nor Bookmarks); it was not compacted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No current record.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Item not found in this collection: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record is deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The field &apos;%1&apos; is being filled in pieces.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid chunk offset or length.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A long value is already being filled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid length.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is too large to be stored in the library: %1 bytes, the largest is %2 bytes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More bytes than were reserved for the field &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data type conversion error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only %1 of the %2 bytes reserved for the field &apos;%3&apos; were written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The record set is closed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Item not found in this collection: &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot update. Database or object is read-only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update or CancelUpdate without AddNew or Edit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No row can be added to &apos;%1&apos;: its column &apos;%2&apos; already holds the largest key there is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No row can be added to &apos;%1&apos;: its column &apos;%2&apos; gives the new row no key that is a decimal number; nothing was added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no such column: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Empty statement.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Characters found after end of SQL statement.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Syntax error in query expression &apos;%1&apos;. The key must be a decimal number; the statement was not run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compacting &apos;%1&apos; failed: %2; the library was left as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is empty, so it is not a Trovella library. Open a library file (.mdb), or make a new one with File &gt; New Trovella Database.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is not a Trovella library: it holds something other than a database. Open a library file (.mdb), or make a new one with File &gt; New Trovella Database.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is not a Trovella library, or its start is damaged. Open another library file (.mdb), or restore this one from a backup.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DurableFile</name>
    <message>
        <source>The file &quot;%1&quot; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be written: it is not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be written: no new file can be made in its folder &quot;%2&quot; (%3).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be written: it was not opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not every byte could be written</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ErrorText</name>
    <message>
        <source>Trovella Tool</source>
        <extracomment>The product&apos;s name: the window&apos;s caption and the title of the program&apos;s messages.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trovella</source>
        <extracomment>The title of a message that names no title of its own.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Exchange</name>
    <message>
        <source>1 byte</source>
        <extracomment>A length in the messages about an exchange file (&quot;its code is 1 byte long&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>item key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>parent key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reserved field</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>parent node key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>usage text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The text of its %1 is %2 long, but a text in an exchange file can hold at most 65535 bytes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The exchange file could not be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is empty; an exchange file starts with a 4-byte record count.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is only %1 long; an exchange file starts with a 4-byte record count.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file ends before record %1 of the %2 it counts: it is cut short or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1 of %2 is cut short: the file ends inside the length of its %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1 of %2 is cut short: its %3 is %4 long, but only 1 byte is left in the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1 of %2 is cut short: its %3 is %4 long, but only %5 bytes are left in the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1 of %2 is cut short: its %3 is %4 long, but the file ends after %5 of it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The exchange file changed while it was read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file counts %1 records, but more bytes follow the count: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file counts %1 records, but 1 byte follows the count: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file counts %1 records, but %2 bytes follow the count: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After the last of the 1 record the file counts, more bytes follow it: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After the last of the 1 record the file counts, 1 byte follows it: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After the last of the 1 record the file counts, %1 bytes follow it: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After the last of the %1 records the file counts, more bytes follow it: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After the last of the %1 records the file counts, 1 byte follows it: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After the last of the %1 records the file counts, %2 bytes follow it: it is not an exchange file or its count is wrong.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not an exchange file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file, so it is no exchange file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder; choose a file name to export to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file; choose a file name to export to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1 names the parent key &quot;%2&quot;, which is its own item key in the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1 names the parent key &quot;%2&quot;, which is the item key of no earlier record in the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record %1 has the item key &quot;%2&quot; of record %3; every item in an exchange file has a key of its own.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The code page Windows-1252 of exchange files is not available on this system (iconv cannot convert it).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is a library (an SQLite database), not an exchange file. Open it as a library instead, and export from there what you want to import.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderFormat</name>
    <message>
        <source>Usage</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderReader</name>
    <message>
        <source>The folder &quot;%1&quot; is not there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is no regular file (a named pipe, a device or a socket)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is too large (%1 bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is too large to store (%1 bytes; a stored file holds at most 1,000,000,000)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is no folder description this program can read; the folder was read as plain files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is too large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is no text, and the folder it is in has no item to store it with</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is hidden</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a link to nothing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a link that leads out of the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a link back to a folder that holds it (a loop)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is a folder that cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is gone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is too large for the code of an item (%1 bytes; at most 16 MB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a file, not a folder; a folder import reads a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lies too deep: its path is longer than the %1 bytes the system takes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderWriter</name>
    <message>
        <source>The file &quot;%1&quot; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The items are not in tree order.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be made.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Formats</name>
    <message>
        <source>Full name: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no regular file (a named pipe, a device or a socket).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ItemLanguage</name>
    <message>
        <source>The library is not open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No code item has the key &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no language of this program.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LanguageGuess</name>
    <message>
        <source>Plain text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C++</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C#</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Java</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JavaScript</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TypeScript</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Python</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SQL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shell</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTML</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XML</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JSON</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>YAML</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Makefile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CMake</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perl</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ruby</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lua</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pascal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fortran</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Batch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diff</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rust</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibraryCommands</name>
    <message>
        <source>There is no item %1 in the library.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n items have the path &apos;%1&apos;; name one by its ID.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Unknown format &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibraryFormats</name>
    <message>
        <source>Cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No library is open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VS Code snippets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trovella Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item &quot;%1&quot; has no parent item.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is no text, and the top level of the library holds no stored files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no folder, Markdown file (.md), VS Code snippet file (.code-snippets, .json) or Trovella Export (.trv).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ends after %1 of its %2 items: the rest is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported 1 item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Imported %1 items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and 1 stored file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> and %1 stored files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipped 1 entry.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipped %1 entries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 name was shortened to 50 characters (the full name is in the notes).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 names were shortened to 50 characters (the full names are in the notes).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported 1 item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported %1 items</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> as %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 item without code was left out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 items without code were left out.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is there and is no folder; a folder export makes a new folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; is not empty; a folder export writes only to a new or an empty folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; is not there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The export as a Trovella Export file is the Edit menu&apos;s &quot;Export Code from Here&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is the open library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A folder export cannot be made in the folder &quot;%1&quot;: its name is not valid UTF-8. Choose a folder with another name.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibraryFormats::Internal::SubtreeWalk</name>
    <message>
        <source>No code item has the key &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A stored file is no longer in the library; it may have been deleted by another program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item with key %1 is no longer in the library; it may have been deleted by another program.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibraryLock</name>
    <message>
        <source>process %1 on %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibrarySchema</name>
    <message>
        <source>The library &apos;%1&apos; cannot be created: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a Trovella library: it has no table CodeItems and no table Bookmarks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library is not open.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MarkdownReader</name>
    <message>
        <source>The file &quot;%1&quot; is no text this program can read (neither UTF-8 nor Windows-1252).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; has a line of more than 16 MB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; has a section of more than 16 MB under one heading; such a text is too large for one item.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MarkdownWriter</name>
    <message>
        <source>The file cannot be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Print::PrintDocument</name>
    <message>
        <source>Code</source>
        <extracomment>The heading of an item&apos;s code in print.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files</source>
        <extracomment>The heading of the names of an item&apos;s attached files in print.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer or file cannot be written to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer or file refused a new page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The printer or file could not be finished.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The item &quot;%1&quot; is too long to print: its pages would be more than the printer&apos;s page layout can hold. Print its code in parts instead.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QuickFind</name>
    <message>
        <source>Quick Find - Trovella Tool</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find code: type words; Enter copies, Ctrl+Enter opens, Escape closes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No library is open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No code holds these words.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copied the code of &apos;%1&apos; to the clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchIndexBuild</name>
    <message>
        <source>another file has taken the library&apos;s place</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchPane</name>
    <message>
        <source>Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files</source>
        <extracomment>The names of an item&apos;s attached files, where a search found its words.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A search hit: the item&apos;s path, where it matched and the matching line.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finds items by their description, code, notes, usage and file names</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find &amp;Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find &amp;Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No matches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search reads every item: the search index is not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More than %1 matches: the best %1 are listed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 match</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 matches</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library could not be searched: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching… another program is writing to the library; the answer comes once it is done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search reads every item: the disk has too little free space for the search index (it needs about %1 MB, %2 MB are free)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search reads every item: the disk has too little free space for the search index</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search reads every item: the search index is not available (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search read every item: the search index is being built</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not in the tree yet (F5 reloads the library)</source>
        <extracomment>A hit whose item another program added after the tree was read.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indexing for search: %1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The search index is being built; until it is ready, search reads every item</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SearchReader</name>
    <message>
        <source>Another file has taken the place of the library &apos;%1&apos; since it was opened; search reads only the library the window shows. Open the library again to search it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>Type mismatch</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>An Instance of the Trovella Tool is already Running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library&apos;s path is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A library&apos;s path cannot hold a NUL character.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The request is not understood.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VsCodeReader</name>
    <message>
        <source>The file &quot;%1&quot; is too large for a snippet file (%2 bytes; at most 256 MB).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is no snippet file: it is not UTF-8 text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is no valid snippet file: %2 at line %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is no snippet file: it holds no JSON object of snippets.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>is no snippet (no JSON object)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>has no body of text or lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a snippet&apos;s name was expected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a colon was expected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a comma or the object&apos;s end was expected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>there is more after the object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it ends early</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a value was expected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VsCodeWriter</name>
    <message>
        <source>The file cannot be written: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WriteTarget</name>
    <message>
        <source>&quot;%1&quot; is the open library; it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the journal of the open library; it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the backup of the library made at start-up; it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a working copy the program makes while it compacts the library; it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a working copy the program makes while it backs up the library; it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the open library (&quot;%2&quot;); it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the journal of the open library (&quot;%2&quot;); it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the backup of the library made at start-up (&quot;%2&quot;); it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a working copy the program makes while it compacts the library (&quot;%2&quot;); it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a working copy the program makes while it backs up the library (&quot;%2&quot;); it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a folder, not a file that can be written; choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a named pipe, not a file that can be written; choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a device, not a file that can be written; choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a socket, not a file that can be written; choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a regular file, not a file that can be written; choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No file name was given to write to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the lock file of the open library; it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is the lock file of the open library (&quot;%2&quot;); it must not be overwritten. Choose another file name.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ctlBookmarks</name>
    <message>
        <source> Bookmarks :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code Section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remove Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Related Code !</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ctlCodeDetails</name>
    <message>
        <source>&amp;Stored Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show/Add Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show / Add Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Usage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show / Add Usage Instructions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F&amp;iles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show / Add / Export Files for this Code Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Views of the code item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language of the code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language of the code: guessed from the text, or your choice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy the Code of the Selected Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The text you typed could not be saved. Discard it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome to the Trovella</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage instructions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Guess: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The code of &quot;%1&quot; is empty: the clipboard now holds an empty text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code of &quot;%1&quot; copied to the clipboard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find and Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find and replace in the text shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line and column of the caret</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ln %1, Col %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The typed text could not be saved yet (%1); it stays in the box.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To start:

• Insert in the tree (or Edit &gt; Add New Code Here) adds an item; type its code here.
• Edit &gt; Import Code here (Ctrl+I) brings in the items of a .trv exchange file, File &gt; Import Folder... those of a folder of files.
• Ctrl+F goes to the search box above the tree: it finds a word in every item&apos;s code, notes and usage.

Select an item in the tree to see its code here.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ctlFileDetails</name>
    <message>
        <source>%1 KB</source>
        <extracomment>A stored file&apos;s size in whole kilobytes.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attached files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Original File Name              </source>
        <extracomment>The blanks at the end widen the column for the names.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Date/Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date Added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size (KB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select A File To Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Object variable or With block variable not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save File As : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is no longer in the library; it may have been deleted by another program. Nothing was exported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Exported to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you really want to delete this file from the database ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete File from Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be dragged out: no temporary folder can be made (%2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is no longer in the library; it may have been deleted by another program.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmAbout</name>
    <message>
        <source>The Trovella Tool developers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Published by the Trovella Tool project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Trovella</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error Opening Link to %1<byte value="xd"/>
<byte value="xd"/>
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free software, licensed under the GNU General Public License, version 3 or later (GPL-3.0-or-later), without any warranty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Runs with Qt %1, QScintilla %2 and SQLite %3.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmAddBookmark</name>
    <message>
        <source>Add Bookmark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding bookmark to :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark Description :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmark Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmOptions</name>
    <message>
        <source>Trovella Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available Options :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tab width in the code view :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tab width in the code view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup Database On Startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compact Database On Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Form Layout on Exit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmShortcuts</name>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmTrovella</name>
    <message>
        <source>Internal error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot find the last opened database : </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A code item cannot be moved under itself or one of its own items.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trovella Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Data To File :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No library is open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting Code Items....</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 item contains characters that the exchange file cannot hold; they will be written as &apos;?&apos;. Export anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 items contain characters that the exchange file cannot hold; they will be written as &apos;?&apos;. Export anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Data From File :</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing Items....</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file ended after %1 of its 1 item: it is cut short inside its first item, so nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file ended after %1 of its %2 items: it is cut short inside its first item, so nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file ended after %1 of its %2 items: it is cut short. Imported the 1 item it holds whole; the rest is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file ended after %1 of its %2 items: it is cut short. Imported the %3 items it holds whole; the rest is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully imported %1 Code snippets.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trovella Tool (%1 - DB Version %2)</source>
        <extracomment>The window&apos;s caption: the library&apos;s path and its schema version.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trovella Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a Trovella Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Trovella Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; already exists. A new library is never written over a file; choose another name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; could not be created: %2 Nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The library &apos;%1&apos; no longer exists. It has been removed from the list of recent libraries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Indexing items for search....</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search reads every item: the search index is not available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a code item to print.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are no code items here to print.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export as PDF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be written: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expor&amp;t as PDF...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Print Code from Here...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Code from Here as PD&amp;F...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No library is open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tree is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The new item could not be shown in the tree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Selected Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete selected Code ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete selected Code and all child records ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Code Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must enter some text for a description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Splitter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Splitter bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;New Trovella Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open Trovella Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Recent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Re&amp;load Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add New Code Here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Export Code from Here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Import Code here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete Selected Code Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Rename Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;BookMark Here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fi&amp;nd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Ne&amp;xt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Pre&amp;vious</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Application Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Keyboard Shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Clear List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add New Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Selected Code Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FIND</source>
        <extracomment>The toolbar button that puts the focus in the search box.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print Selected Code Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Bookmarks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Bookmark to selected Code Item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <extracomment>The toolbar button that selects the item above in the tree.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <extracomment>The toolbar button that selects the item below in the tree.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program&apos;s own tables in this library could not be repaired: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing the pages...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Writing &quot;%1&quot;...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PDF export was cancelled; nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrote 1 page to &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrote %1 pages to &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... and %1 more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Import File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export as &amp;Folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export as &amp;Markdown...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export as &amp;VS Code Snippets...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import a Markdown file, a VS Code snippet file or a Trovella Export under the selected item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import a folder of files under the selected item</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import and Export as Fi&amp;les</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Snippet files (*.md *.markdown *.code-snippets *.json *.trv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markdown (*.md *.markdown)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VS Code snippets (*.code-snippets *.json)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trovella Export (*.trv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Code Library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export as Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export as Markdown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export as VS Code Snippets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VS Code snippets (*.code-snippets)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was exported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trovella Tool (no library open)</source>
        <extracomment>The window&apos;s caption while no library is open.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is no longer a library file. It has been removed from the list of recent libraries.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported 1 item to &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exported %1 items to &quot;%2&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import Fol&amp;der...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder holds hidden files or folders (%1). Import them too?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That item is no longer in the library (another program deleted it); it was taken off the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That item is not in the tree yet: another program added it. Press F5 to reload the library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing &quot;%1&quot;...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The import was cancelled; nothing was imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The export was cancelled; nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
