/* The floor of a first scan: a plain program that does the scan's work and nothing else. It walks
 * the tree, keeps the files with an audio extension, and loads the rows the scan stores for them
 * into a database of the program's own schema through SQLite's C API: one transaction, one
 * prepared statement, the indexes in place. Its commit is as durable as the scan's (the log
 * written, synced at checkpoints), and, as for the scan, copying the log into the database file is
 * left out of its time (no checkpoint while it loads or as it closes). library_bench times it
 * beside `find` (the floor of the walk alone) and beside scan_music_library.
 *
 *   scan_floor TEMPLATE DATABASE ROOT LIBRARY_ID
 *
 * TEMPLATE is an empty database that the program's migrations made (its schema, with the folder's
 * row), copied to DATABASE first, so that both load into the same tables and indexes. ROOT is the
 * folder's canonical path. Prints the number of rows written. */

#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static sqlite3_stmt* insert;
static long long written;

static void die(const char* what, sqlite3* db) {
    fprintf(stderr, "scan_floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : "failed");
    exit(1);
}

static int is_audio(const char* name) {
    static const char* const kinds[] = {"mp3", "flac", "wav", "m4a", "ogg", "aac"};
    const char* dot = strrchr(name, '.');
    if (!dot || dot == name) return 0;
    for (size_t i = 0; i < sizeof kinds / sizeof *kinds; ++i)
        if (strcasecmp(dot + 1, kinds[i]) == 0) return 1;
    return 0;
}

static void add(sqlite3* db, const char* path, size_t path_size, const char* name) {
    char id[8192];
    const int id_size = snprintf(id, sizeof id, "local:%s", path);
    const char* dot = strrchr(name, '.');
    sqlite3_reset(insert);
    sqlite3_bind_text(insert, 1, id, id_size, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, name, (int)(dot - name), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, path, (int)path_size, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) die("insert", db);
    ++written;
}

/* Walks the folder open at fd, whose path is path[0..size). */
static void walk(sqlite3* db, int fd, char* path, size_t size) {
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    for (struct dirent* e; (e = readdir(dir));) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
        const size_t name_size = strlen(e->d_name);
        if (size + 1 + name_size + 1 > 4096) continue;
        path[size] = '/';
        memcpy(path + size + 1, e->d_name, name_size + 1);
        if (e->d_type == DT_DIR) {
            const int child = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) walk(db, child, path, size + 1 + name_size);
        } else if (e->d_type == DT_REG && is_audio(e->d_name)) {
            add(db, path, size + 1 + name_size, e->d_name);
        }
        path[size] = '\0';
    }
    closedir(dir);
}

static void copy_file(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    FILE* out = fopen(to, "wb");
    if (!in || !out) die("copy the template", NULL);
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
        if (fwrite(buffer, 1, n, out) != n) die("copy the template", NULL);
    fclose(in);
    if (fclose(out) != 0) die("copy the template", NULL);
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: scan_floor TEMPLATE DATABASE ROOT LIBRARY_ID\n");
        return 2;
    }
    /* A log left by an earlier run would be read into the fresh copy. */
    for (const char* const* suffix = (const char* const[]){"-wal", "-shm", NULL}; *suffix; ++suffix) {
        char stale[4096];
        snprintf(stale, sizeof stale, "%s%s", argv[2], *suffix);
        unlink(stale);
    }
    copy_file(argv[1], argv[2]);
    sqlite3* db = NULL;
    if (sqlite3_open(argv[2], &db) != SQLITE_OK) die("open", db);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, NULL);
    if (sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0; BEGIN",
                     NULL, NULL, NULL) != SQLITE_OK)
        die("begin", db);
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO music_tracks (id, source, remote_id, library_id, title, artist_name, album, "
                           "duration, cover_url, lyric, lyric_url, audio_url, local_path, file_hash, is_available, "
                           "is_favorited, created_at, updated_at) VALUES (?1, 'local', NULL, ?2, ?3, NULL, NULL, "
                           "NULL, NULL, NULL, NULL, NULL, ?4, NULL, 1, 0, datetime('now', 'localtime'), "
                           "datetime('now', 'localtime'))",
                           -1, &insert, NULL) != SQLITE_OK)
        die("prepare", db);
    sqlite3_bind_text(insert, 2, argv[4], -1, SQLITE_STATIC);

    char path[4096];
    const size_t root_size = strlen(argv[3]);
    if (root_size + 1 > sizeof path) die("root too long", NULL);
    memcpy(path, argv[3], root_size + 1);
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) die("open the root", NULL);
    walk(db, fd, path, root_size);
    sqlite3_finalize(insert);

    sqlite3_stmt* mark = NULL;
    if (sqlite3_prepare_v2(db,
                           "UPDATE music_libraries SET track_count = ?2, last_scan_at = datetime('now', 'localtime'), "
                           "updated_at = datetime('now', 'localtime') WHERE id = ?1",
                           -1, &mark, NULL) != SQLITE_OK)
        die("prepare", db);
    sqlite3_bind_text(mark, 1, argv[4], -1, SQLITE_STATIC);
    sqlite3_bind_int64(mark, 2, written);
    if (sqlite3_step(mark) != SQLITE_DONE) die("mark the folder", db);
    sqlite3_finalize(mark);
    if (sqlite3_exec(db, "COMMIT", NULL, NULL, NULL) != SQLITE_OK) die("commit", db);
    if (sqlite3_close(db) != SQLITE_OK) die("close", db);
    printf("%lld\n", written);
    return 0;
}
