#!/usr/bin/env bash
# Takes the pictures of the documentation from the real program: builds a sample library of several
# levels (items with code, bookmarks, an attached file), starts the program on it in its own X server
# and saves what the screen shows:
#   docs/main-window.png   the main window, code on the code tab, the bookmarks pane shown
#   docs/files-tab.png     the files tab of an item with stored files
#   docs/add-bookmark.png  the add-bookmark dialog
#   docs/options.png       the options dialog
#
# usage: scripts/screenshots.sh [--out DIR] [--scale N] [BUILD_DIR]
#   --out DIR    where the pictures go (default docs/)
#   --scale N    QT_SCALE_FACTOR for the program, to see it on a high-density screen
# Installs ImageMagick (for `import`) and the other tools it needs when they are missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

out="$top/docs"
scale=1
build="$top/build"
while [ $# -gt 0 ]; do
    case "$1" in
    --out) out=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    *) build=$1; shift ;;
    esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

"$top/scripts/install-deps.sh"
if ! command -v import >/dev/null; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get install -y -qq --no-install-recommends imagemagick
fi
[ -x "$build/trovella" ] || "$top/scripts/build.sh"

# The window fills the screen, so a picture of the screen is a picture of the window.
width=1000
height=680
export E2E_SCREEN="$((width * scale))x$((height * scale))x24"
source "$top/tests/e2e/e2e_lib.sh"
e2e_init "$build"
[ "$scale" = 1 ] || export QT_SCALE_FACTOR=$scale

lib="$E2E_TMP/files/Snippets.mdb"
e2e_make_library "$lib"
attachment="$E2E_TMP/files/read_whole_file_test.cpp"
cat >"$attachment" <<'EOF'
#include <cassert>
#include <fstream>
int main() { assert(!readWholeFile("example.txt").empty()); }
EOF
printf 'first line\nsecond line\n' >"$E2E_TMP/files/example.txt"
sqlite3 "$lib" <<EOF
insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) values
 (1, 0, 'File access', '', 'Reading and writing whole files.', ''),
 (2, 0, 'Sorting', '', 'Sorting ranges in place.', ''),
 (3, 0, 'Strings', '', '', ''),
 (4, 1, 'Read a whole file', 'std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}', 'Returns an empty string when the file cannot be opened.', 'auto text = readWholeFile("notes.txt");'),
 (5, 1, 'Write with a temporary file', 'void writeAtomically(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".tmp";
    std::ofstream(temp, std::ios::binary) << text;
    std::rename(temp.c_str(), path.c_str());
}', 'Readers never see half a file.', 'writeAtomically("settings.ini", text);'),
 (6, 2, 'Merge sort', 'template <class It>
void mergeSort(It first, It last)
{
    if (last - first < 2)
        return;
    It middle = first + (last - first) / 2;
    mergeSort(first, middle);
    mergeSort(middle, last);
    std::inplace_merge(first, middle, last);
}', 'Stable; needs a buffer of n.', 'mergeSort(v.begin(), v.end());'),
 (7, 2, 'Quick sort', 'template <class It>
void quickSort(It first, It last)
{
    if (last - first < 2)
        return;
    auto pivot = *(first + (last - first) / 2);
    It middle1 = std::partition(first, last, [&](const auto& x) { return x < pivot; });
    It middle2 = std::partition(middle1, last, [&](const auto& x) { return !(pivot < x); });
    quickSort(first, middle1);
    quickSort(middle2, last);
}', 'Not stable. O(n log n) on average, O(n^2) at worst.', 'quickSort(v.begin(), v.end());'),
 (8, 2, 'Stable sorts', '', '', ''),
 (9, 8, 'Insertion sort', 'for (auto i = first; i != last; ++i)
    std::rotate(std::upper_bound(first, i, *i), i, i + 1);', 'Fast below 16 elements.', ''),
 (10, 3, 'Split on a separator', 'std::vector<std::string> split(std::string_view s, char sep);', 'Empty fields are kept.', ''),
 (11, 3, 'Trim both ends', 'std::string_view trim(std::string_view s);', 'Unicode spaces too.', '');
insert into Bookmarks (CodeID, Description) values
 (7, 'Pivot choice matters for sorted input'),
 (7, 'Recursion depth: switch to insertion sort below 16'),
 (6, 'Stable; needs a buffer of n'),
 (4, 'Check the size before reading'),
 (11, 'Unicode spaces too');
insert into CodeFiles (CodeID, Description, File, OrigDateTime, DateAdded) values
 (4, 'read_whole_file_test.cpp', readfile('$attachment'), '2024-03-14 09:26:53', '2024-05-02 18:04:10'),
 (4, 'example.txt', readfile('$E2E_TMP/files/example.txt'), '2024-03-14 09:30:00', '2024-05-02 18:04:12');
EOF

mkdir -p "$(dirname "$E2E_CONF")"
cat >"$E2E_CONF" <<EOF
[Settings]
LastDB=$lib
MainLeft=0
MainTop=0
MainWidth=$((width * 15))
MainHeight=$((height * 15))
TreeWidth=3600
ViewBookMarks=True
EOF

# The screen has settled when two pictures in a row show the same.
screen_settled()
{
    # Not the status bar: its clock moves every second.
    import -window root -crop "$((width * scale))x$((height * scale - 40 * scale))+0+0" "rgb:$E2E_TMP/shot.now"
    if [ -f "$E2E_TMP/shot.last" ] && cmp -s "$E2E_TMP/shot.now" "$E2E_TMP/shot.last"; then
        return 0
    fi
    mv "$E2E_TMP/shot.now" "$E2E_TMP/shot.last"
    return 1
}

shot()
{
    xdotool mousemove $((width * scale - 1)) $((height * scale - 1)) # no hover highlight
    rm -f "$E2E_TMP/shot.last"
    e2e_wait_until "the screen to settle for $1" screen_settled
    import -window root "$out/$1"
    echo "   $out/$1"
}

e2e_step "start on the sample library"
e2e_start
pid=$E2E_PID
e2e_wait_window "$pid" "^$(e2e_regex "$(e2e_main_title "$lib")")\$"
main=$E2E_WIN
e2e_window_size "$main"
tree_x=$((E2E_W * 10 / 100))
tree_free_y=$((E2E_H * 65 / 100))

focus_tree()
{
    e2e_focus "$main"
    e2e_click "$main" "$tree_x" "$tree_free_y"
}

e2e_step "main window: Quick sort on the code tab"
focus_tree
# Root, File access, Sorting (open it), Merge sort, Quick sort, Stable sorts (open it), back to Quick sort.
e2e_key Home Down Down Right Down Down Down Right Up
shot main-window.png

e2e_step "files tab of Read a whole file"
focus_tree
e2e_key Home Down Right Down
e2e_focus "$main"
e2e_show_files_tab "$pid" "$main"
shot files-tab.png

e2e_step "add-bookmark dialog"
focus_tree
e2e_click "$main" "$tree_x" "$tree_free_y" 3
e2e_wait_until "the Edit pop-up menu" e2e_popup_open "$pid"
e2e_key b
e2e_wait_window "$pid" '^Add Bookmark$'
e2e_type $'Mind the size of huge files:\nread them in pieces'
shot add-bookmark.png
e2e_key Escape
e2e_wait_window_gone "$pid" '^Add Bookmark$'

e2e_step "options dialog"
e2e_focus "$main"
e2e_key alt+v
e2e_wait_until "the View menu" e2e_popup_open "$pid"
e2e_key a
e2e_wait_window "$pid" '^Trovella Options$'
shot options.png
e2e_key Escape
e2e_wait_window_gone "$pid" '^Trovella Options$'

e2e_focus "$main"
e2e_key alt+f
e2e_wait_until "the File menu" e2e_popup_open "$pid"
e2e_key e
e2e_wait_exit "$pid"
echo "screenshots in $out"
