// Where the desktop's file choosers open and what they are titled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "hosts/desktop/gtk_backends.hpp"

namespace fs = std::filesystem;
using quillora::hosts::chooser_start;
using quillora::hosts::chooser_title;
using quillora::platform::FileDialogOptions;

// The fixture builds a temporary tree holding a Music folder with songs.txt in it, so that paths
// which exist and paths which do not can be told apart. TearDown deletes the whole tree.
class ChooserStart : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test runs going at the same time from sharing or
        // deleting each other's tree.
        root = fs::temp_directory_path() / ("quillora-chooser-" + std::to_string(::getpid()));
        fs::create_directories(root / "Music");
        std::ofstream(root / "Music" / "songs.txt") << "x";
    }
    void TearDown() override { fs::remove_all(root); }
    // Joins a relative part onto root, so at("Music/songs.txt") gives root/Music/songs.txt. The
    // "home" part is never created; it is only passed in as the fallback folder.
    [[nodiscard]] std::string at(const char* part) const { return (root / part).string(); }
    fs::path root;
};

TEST_F(ChooserStart, OpensInTheNamedFolderOrTheFolderOfTheNamedFile) {
    const std::string home = at("home");
    const auto folder = chooser_start(at("Music"), false, home);
    EXPECT_EQ(folder.folder, at("Music"));
    EXPECT_EQ(folder.file, "");
    const auto file = chooser_start(at("Music/songs.txt"), false, home);
    EXPECT_EQ(file.folder, at("Music"));
    EXPECT_EQ(file.file, "songs.txt");
    // Saving names the new file in the existing folder; opening does not choose a missing one.
    EXPECT_EQ(chooser_start(at("Music/new.txt"), true, home).file, "new.txt");
    // When opening, a file that does not exist still starts the chooser in its existing parent
    // folder, but no file name is filled in.
    const auto missing = chooser_start(at("Music/new.txt"), false, home);
    EXPECT_EQ(missing.folder, at("Music"));
    EXPECT_EQ(missing.file, "");
}

TEST_F(ChooserStart, OpensInTheHomeFolderWithoutAFolderToGoTo) {
    // The empty path, a missing folder and a file under a missing folder all fall back to the home
    // argument. This happens even though root exists, so the chooser does not climb up to the
    // nearest folder that exists.
    for (const std::string& path : {std::string(), at("gone/deeper"), at("gone/deeper/x.txt")}) {
        const auto start = chooser_start(path, false, "/home/someone");
        EXPECT_EQ(start.folder, "/home/someone") << path;
        EXPECT_EQ(start.file, "") << path;
    }
}

// A title given in the options is used as it is. Otherwise the directory flag and the save flag
// pick one of the fixed titles.
TEST(ChooserTitle, IsThePagesOrSaysWhatItPicks) {
    FileDialogOptions asked;
    asked.title = "选择歌曲列表文件";
    EXPECT_EQ(chooser_title(asked, false), "选择歌曲列表文件");
    FileDialogOptions folder;
    folder.directory = true;
    EXPECT_EQ(chooser_title(folder, false), "选择文件夹");
    EXPECT_EQ(chooser_title(FileDialogOptions{}, false), "选择文件");
    EXPECT_EQ(chooser_title(FileDialogOptions{}, true), "保存文件");
}
