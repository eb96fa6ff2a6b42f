#pragma once
// The profile's folders and files are the user's alone: the database (the account's e-mail, the
// library's paths, the queue), the page's stores, the web view's storage, the cached songs and
// the log. Folders are made 0700 and files 0600, and a profile made before is tightened at start.

#include <filesystem>
#include <system_error>

namespace quillora::files {

/// Creates the folder and its missing parents, each one it creates with mode 0700.
void create_private_folders(const std::filesystem::path& dir, std::error_code& ec);

/// Takes the group's and others' permissions off the folder, and off every folder and file below
/// it, without following links. What cannot be changed is left as it is.
void make_private_tree(const std::filesystem::path& root);

}  // namespace quillora::files
