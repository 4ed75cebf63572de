// Files and directories through the f_* calls: open modes, seeking, truncation, names and aliases,
// directories and the current directory, renames, open-object locking and a full volume.
#include <string.h>

#include "unit/fatfs/fat_fixture.h"

using FatFiles = FatVolume;

TEST_F(FatFiles, OpenModesCreateTruncateAppendAndRefuse) {
    FIL f;
    EXPECT_EQ(f_open(&fs, &f, "none.txt", FA_READ), FR_NO_FILE);
    // A missing last component gives FR_NO_FILE, a missing directory on the way FR_NO_PATH, even
    // when the mode would create the file.
    EXPECT_EQ(f_open(&fs, &f, "nodir/none.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_NO_PATH);
    ASSERT_EQ(write_file(&fs, "a.txt", std::string(1500, 'x')), FR_OK);
    // 1500 bytes fill 3 clusters of 512. Rewriting the file with 5 bytes keeps 1, which gives the
    // 2 expected below.
    DWORD before = free_clusters();
    // The refused create must leave the file and its clusters as they were, or the count after the
    // next write would be off.
    EXPECT_EQ(write_file(&fs, "a.txt", "new", FA_WRITE | FA_CREATE_NEW), FR_EXIST);
    ASSERT_EQ(write_file(&fs, "a.txt", "short"), FR_OK);
    EXPECT_EQ(read_file(&fs, "a.txt"), "short");
    EXPECT_EQ(free_clusters(), before + 2) << "truncation frees the clusters past the new size";
    ASSERT_EQ(write_file(&fs, "a.txt", "+more", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    // Append mode also creates a file that does not exist yet, and then starts at offset 0.
    ASSERT_EQ(write_file(&fs, "b.txt", "fresh", FA_WRITE | FA_OPEN_APPEND), FR_OK);
    EXPECT_EQ(read_file(&fs, "a.txt"), "short+more");
    EXPECT_EQ(read_file(&fs, "b.txt"), "fresh");
    ASSERT_EQ(f_open(&fs, &f, "a.txt", FA_READ), FR_OK);
    UINT bw;
    EXPECT_EQ(f_write(&f, "x", 1, &bw), FR_DENIED);
    EXPECT_EQ(f_truncate(&f), FR_DENIED);
    EXPECT_EQ(f_close(&f), FR_OK);
    // The first close invalidates the object, so closing it again is reported as an error.
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT);

    ASSERT_EQ(f_mkdir(&fs, "d"), FR_OK);
    // A directory's name is no file to a reader, but it still blocks creating a file of that name.
    EXPECT_EQ(f_open(&fs, &f, "d", FA_READ), FR_NO_FILE);
    EXPECT_EQ(f_open(&fs, &f, "d", FA_WRITE | FA_CREATE_ALWAYS), FR_DENIED);
    EXPECT_EQ(f_open(&fs, &f, "/", FA_READ), FR_INVALID_NAME);
    // The last argument selects which attribute bits change and the one before it gives their new
    // values. Passing 0 with the same mask further down clears the read-only bit again, which lets
    // the unlink succeed.
    ASSERT_EQ(f_chmod(&fs, "a.txt", AM_RDO, AM_RDO), FR_OK);
    EXPECT_EQ(f_open(&fs, &f, "a.txt", FA_WRITE), FR_DENIED);
    EXPECT_EQ(f_unlink(&fs, "a.txt"), FR_DENIED);
    ASSERT_EQ(f_chmod(&fs, "a.txt", 0, AM_RDO), FR_OK);
    EXPECT_EQ(f_unlink(&fs, "a.txt"), FR_OK);
}

TEST_F(FatFiles, SeekingPastTheEndGrowsWithZerosOnlyWhenWriting) {
    // Leave old contents in free clusters, so a grown file that is not zeroed shows them.
    ASSERT_EQ(write_file(&fs, "junk", std::string(8000, 'J')), FR_OK);
    // The 8000 bytes covered 16 clusters, more than the 10 that the 5004-byte file will need.
    ASSERT_EQ(f_unlink(&fs, "junk"), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "g.bin", FA_READ | FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT n;
    ASSERT_EQ(f_write(&f, "head", 4, &n), FR_OK);
    // For a writer the seek itself extends the file: size and position are 5000 before anything
    // more is written. The gap is 5000 - 4 = 4996 zero bytes after "head".
    ASSERT_EQ(f_lseek(&f, 5000), FR_OK);
    EXPECT_EQ(f_tell(&f), 5000u);
    EXPECT_EQ(f_size(&f), 5000u);
    ASSERT_EQ(f_write(&f, "tail", 4, &n), FR_OK);
    // Going back into the gap and reading makes the object switch from writing to reading before
    // it is closed.
    ASSERT_EQ(f_lseek(&f, 1000), FR_OK);
    char mid[100];
    ASSERT_EQ(f_read(&f, mid, sizeof(mid), &n), FR_OK);
    EXPECT_EQ(n, sizeof(mid));
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(read_file(&fs, "g.bin"), "head" + std::string(4996, '\0') + "tail");

    ASSERT_EQ(f_open(&fs, &f, "g.bin", FA_READ), FR_OK);
    // Without write access the seek is cut to the file size, 5000 + 4 = 5004, and does not fail.
    ASSERT_EQ(f_lseek(&f, 99999), FR_OK);
    EXPECT_EQ(f_tell(&f), 5004u) << "a reader stops at the end";
    EXPECT_TRUE(f_eof(&f));
    ASSERT_EQ(f_close(&f), FR_OK);
}

TEST_F(FatFiles, TruncateAndReadWriteAcrossClusterBoundaries) {
    std::string data;
    for (int i = 0; i < 7000; i++) {
        data += (char)('a' + i % 26);
    }
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "t.bin", FA_READ | FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT n;
    // Uneven pieces: partial sectors, whole sectors and pieces spanning clusters.
    size_t pos = 0;
    // The running totals are 1, 512, 1024, 2049, 2052, 4100 and 7000, so the writes start both on
    // and off sector boundaries.
    for (size_t piece : {1u, 511u, 512u, 1025u, 3u, 2048u, 2900u}) {
        ASSERT_EQ(f_write(&f, data.data() + pos, (UINT)piece, &n), FR_OK);
        ASSERT_EQ(n, piece);
        pos += piece;
    }
    ASSERT_EQ(pos, data.size());
    ASSERT_EQ(f_lseek(&f, 512), FR_OK);
    // Overwriting in the middle must neither change the size nor take new clusters. The expected
    // string gets the same edit.
    ASSERT_EQ(f_write(&f, "OVER", 4, &n), FR_OK);
    data.replace(512, 4, "OVER");
    // The file holds 14 clusters here, as 7000 / 512 rounds up to 14. Cutting at 1024 keeps 2 and
    // frees 12; cutting at 0 frees the last 2 as well, for 14 in total.
    DWORD before = free_clusters();
    ASSERT_EQ(f_lseek(&f, 1024), FR_OK);
    // Truncation cuts at the current position, so the seek before it sets the new size.
    ASSERT_EQ(f_truncate(&f), FR_OK);
    EXPECT_EQ(f_size(&f), 1024u);
    EXPECT_EQ(free_clusters(), before + 12);
    ASSERT_EQ(f_lseek(&f, 0), FR_OK);
    char buf[2000];
    // The buffer is larger than the file, so n comes back as 1024 and the comparison uses just
    // that many bytes.
    ASSERT_EQ(f_read(&f, buf, sizeof(buf), &n), FR_OK);
    EXPECT_EQ(std::string(buf, n), data.substr(0, 1024));
    ASSERT_EQ(f_lseek(&f, 0), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(read_file(&fs, "t.bin"), "");
    EXPECT_EQ(free_clusters(), before + 14);
}

TEST_F(FatFiles, LinkMapSeeksMatchChainWalking) {
    // Two files written in turns are fragmented.
    FIL a, b;
    ASSERT_EQ(f_open(&fs, &a, "a", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_open(&fs, &b, "b", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string content;
    UINT n;
    for (int i = 0; i < 20; i++) {
        std::string piece(700, (char)('A' + i));
        content += piece;
        ASSERT_EQ(f_write(&a, piece.data(), (UINT)piece.size(), &n), FR_OK);
        // The 300 bytes for the second file between the 700-byte pieces make both files take
        // clusters alternately, which splits the chain of the first.
        ASSERT_EQ(f_write(&b, piece.data(), 300, &n), FR_OK);
    }
    ASSERT_EQ(f_close(&a), FR_OK);
    ASSERT_EQ(f_close(&b), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "a", FA_READ), FR_OK);
    // The first element tells the library how many items the table has. Two are too few, so the
    // call fails but writes the needed count back into that element, and the real table is sized
    // from it.
    DWORD probe[2] = {2, 0};
    f.cltbl = probe;
    EXPECT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_NOT_ENOUGH_CORE);
    std::vector<DWORD> table(probe[0]);
    // The new table needs its own size in the first element before the second attempt. It must
    // also stay alive while the file uses it.
    table[0] = probe[0];
    f.cltbl = table.data();
    ASSERT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_OK);
    // One fragment takes 4 items: the count, a length and start pair, and the end mark. More than
    // 4 therefore means at least two fragments.
    EXPECT_GT(table[0], 4u) << "the file is in several fragments";
    // The offsets jump backwards and forwards, touch both sides of the sector boundary at 512 and
    // end on the last byte of the 14000.
    for (FSIZE_t ofs : {13000u, 0u, 511u, 512u, 7000u, 13999u}) {
        ASSERT_EQ(f_lseek(&f, ofs), FR_OK);
        char c;
        ASSERT_EQ(f_read(&f, &c, 1, &n), FR_OK);
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(c, content[ofs]) << ofs;
    }
    ASSERT_EQ(f_lseek(&f, 600), FR_OK);
    // The buffer exceeds the 13400 bytes left after offset 600, so one read runs through the
    // remaining fragments to the end of the file.
    std::vector<char> rest(20000);
    ASSERT_EQ(f_read(&f, rest.data(), (UINT)rest.size(), &n), FR_OK);
    EXPECT_EQ(std::string(rest.data(), n), content.substr(600));
    ASSERT_EQ(f_close(&f), FR_OK);
}

TEST_F(FatFiles, LongNamesKeepCaseLookUpBlindAndGetUniqueAliases) {
    const char *names[] = {"code.py", "README", "Mixed.Case", "Long File Name.txt", "Long File Name 2.txt",
                           "long file name 3.TXT", ".hidden", "many.dots.in.name", "caf\xC3\xA9.txt",
                           "\xF0\x9F\x98\x80 emoji", "spaces inside"};
    for (const char *name : names) {
        // Each file contains its own name, so a lookup that lands on the wrong entry shows up in
        // the contents.
        ASSERT_EQ(write_file(&fs, name, name), FR_OK) << name;
    }
    std::vector<std::string> altnames;
    for (const char *name : names) {
        FILINFO fno;
        ASSERT_EQ(f_stat(&fs, name, &fno), FR_OK) << name;
        EXPECT_STREQ(fno.fname, name);
        altnames.push_back(fno.altname);
        // Case-blind lookup, through the alias as well.
        std::string upper;
        for (const char *p = name; *p; p++) {
            // The cast keeps bytes above 127 from reaching toupper as negative values, which would
            // be undefined behavior.
            upper += (char)toupper((unsigned char)*p);
        }
        EXPECT_EQ(read_file(&fs, upper.c_str()), name) << upper;
        EXPECT_EQ(read_file(&fs, fno.altname), name) << fno.altname;
    }
    std::vector<std::string> sorted = altnames;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, equal aliases would be neighbours. std::unique returns the end just when it
    // found none to remove.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "aliases are unique";
    EXPECT_EQ(altnames[0], "CODE.PY");
    // Six characters of the base plus a two-character tail fill the 8 allowed, and the tails
    // follow the order of creation.
    EXPECT_EQ(altnames[3], "LONGFI~1.TXT");
    EXPECT_EQ(altnames[4], "LONGFI~2.TXT");
    EXPECT_EQ(altnames[5], "LONGFI~3.TXT");
    // Trailing dots and spaces are dropped, as other systems do.
    EXPECT_EQ(read_file(&fs, "README. . "), "README");
    // The longest name accepted has 255 characters; one more is refused.
    ASSERT_EQ(write_file(&fs, std::string(255, 'n').c_str(), "max"), FR_OK);
    EXPECT_EQ(write_file(&fs, std::string(256, 'n').c_str(), "too long"), FR_INVALID_NAME);
    // Besides the forbidden punctuation, the list has a control character and a UTF-8 lead byte
    // without its continuation byte.
    for (const char *bad : {"a*b", "what?", "x:y", "pipe|", "quote\"", "lt<", "\x01", "bad\xC3"}) {
        EXPECT_EQ(write_file(&fs, bad, "x"), FR_INVALID_NAME) << bad;
    }
}

TEST_F(FatFiles, ManySimilarNamesGetDistinctAliases) {
    // Past the directory's first cluster and through multi-digit tails.
    for (int i = 0; i < 120; i++) {
        std::string name = "similar name " + std::to_string(i) + ".txt";
        ASSERT_EQ(write_file(&fs, name.c_str(), std::to_string(i)), FR_OK) << name;
    }
    std::vector<std::string> listing = list_dir(&fs, "/");
    EXPECT_EQ(listing.size(), 120u);
    // Steps of 17 sample 8 files, from 0 to 119, so the first and the last are both read.
    for (int i = 0; i < 120; i += 17) {
        std::string name = "similar name " + std::to_string(i) + ".txt";
        EXPECT_EQ(read_file(&fs, name.c_str()), std::to_string(i));
    }
    FILINFO fno;
    ASSERT_EQ(f_stat(&fs, "similar name 119.txt", &fno), FR_OK);
    // Names count from 0 but tails from 1, so number 119 gets ~120 and number 9 gets ~10. The base
    // shrinks to 4 and 5 characters to keep the total at 8.
    EXPECT_STREQ(fno.altname, "SIMI~120.TXT") << "the tail grows into the base";
    ASSERT_EQ(f_stat(&fs, "similar name 9.txt", &fno), FR_OK);
    EXPECT_STREQ(fno.altname, "SIMIL~10.TXT");
}

TEST_F(FatFiles, DirectoriesRelativePathsAndTheCurrentDirectory) {
    ASSERT_EQ(f_mkdir(&fs, "a"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "a/Second Level"), FR_OK);
    EXPECT_EQ(f_mkdir(&fs, "a"), FR_EXIST);
    EXPECT_EQ(f_mkdir(&fs, "/"), FR_EXIST);
    EXPECT_EQ(f_mkdir(&fs, "missing/x"), FR_NO_PATH);
    ASSERT_EQ(f_chdir(&fs, "a/Second Level"), FR_OK);
    TCHAR cwd[300];
    ASSERT_EQ(f_getcwd(&fs, cwd, sizeof(cwd)), FR_OK);
    EXPECT_STREQ(cwd, "/a/Second Level");
    ASSERT_EQ(write_file(&fs, "here.txt", "here"), FR_OK);
    // An absolute path ignores the current directory, and each component matches without regard to
    // case.
    EXPECT_EQ(read_file(&fs, "/a/second level/HERE.TXT"), "here");
    EXPECT_EQ(read_file(&fs, "../Second Level/./here.txt"), "here");
    EXPECT_EQ(f_unlink(&fs, "/a/Second Level"), FR_DENIED) << "not empty";
    ASSERT_EQ(f_chdir(&fs, ".."), FR_OK);
    ASSERT_EQ(f_getcwd(&fs, cwd, sizeof(cwd)), FR_OK);
    EXPECT_STREQ(cwd, "/a");
    ASSERT_EQ(f_chdir(&fs, "../../.."), FR_OK) << "never above the root";
    ASSERT_EQ(f_getcwd(&fs, cwd, sizeof(cwd)), FR_OK);
    EXPECT_STREQ(cwd, "/");
    // The last component exists but is a file, so it cannot become the current directory.
    EXPECT_EQ(f_chdir(&fs, "a/Second Level/here.txt"), FR_NO_PATH);
    EXPECT_EQ(list_dir(&fs, "a"), (std::vector<std::string>{"Second Level/"})) << "no dot entries";
    ASSERT_EQ(f_chdir(&fs, "a"), FR_OK);
    // At this point /a is the current directory and still holds a subdirectory.
    EXPECT_EQ(f_unlink(&fs, "/a"), FR_DENIED);
    EXPECT_EQ(f_getcwd(&fs, cwd, 2), FR_NOT_ENOUGH_CORE) << "\"/a\" needs 3 bytes";
    ASSERT_EQ(f_chdir(&fs, "/"), FR_OK);
    ASSERT_EQ(f_unlink(&fs, "a/Second Level/here.txt"), FR_OK);
    // The count is taken after the file inside is gone, so the difference of 1 is the cluster of
    // the directory itself.
    DWORD before = free_clusters();
    ASSERT_EQ(f_unlink(&fs, "a/Second Level"), FR_OK);
    EXPECT_EQ(free_clusters(), before + 1);
    EXPECT_EQ(f_unlink(&fs, "/"), FR_INVALID_NAME);
    // A path ending in a dot entry is refused as a name, although it would lead to the root.
    EXPECT_EQ(f_unlink(&fs, "a/.."), FR_INVALID_NAME);
}

TEST_F(FatFiles, RenameMovesKeepsDataAndRefusesBadTargets) {
    ASSERT_EQ(f_mkdir(&fs, "src"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "src/inner"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "dst"), FR_OK);
    ASSERT_EQ(write_file(&fs, "src/inner/f.txt", "payload"), FR_OK);
    ASSERT_EQ(write_file(&fs, "CODE.PY", "print(1)"), FR_OK);
    ASSERT_EQ(write_file(&fs, "other", "other"), FR_OK);
    // The fixed clock applies to just this one file, so its timestamp can be recognised after the
    // move.
    test_fattime = fat_time(2020, 1, 2, 3, 4, 6);
    ASSERT_EQ(write_file(&fs, "dated", "d"), FR_OK);
    test_fattime = 0;

    // Such a move would cut the directory off from the root, since its only parent would be inside
    // itself.
    EXPECT_EQ(f_rename(&fs, "src", "src/inner/src"), FR_INVALID_NAME) << "into its own subtree";
    EXPECT_EQ(f_rename(&fs, "src", "src/x"), FR_INVALID_NAME);
    EXPECT_EQ(f_rename(&fs, "CODE.PY", "other"), FR_EXIST);
    EXPECT_EQ(f_rename(&fs, "missing", "x"), FR_NO_FILE);
    EXPECT_EQ(f_rename(&fs, "other", "nodir/x"), FR_NO_PATH);

    // This changes the parent and the name in one call, and the file below the directory must stay
    // reachable.
    ASSERT_EQ(f_rename(&fs, "src/inner", "dst/moved inner"), FR_OK);
    EXPECT_EQ(read_file(&fs, "dst/moved inner/f.txt"), "payload");
    ASSERT_EQ(f_chdir(&fs, "dst/moved inner"), FR_OK);
    EXPECT_EQ(read_file(&fs, "../../other"), "other") << "'..' follows the move";
    TCHAR cwd[100];
    ASSERT_EQ(f_getcwd(&fs, cwd, sizeof(cwd)), FR_OK);
    // The path reported from inside names the new parent, dst, and no longer src.
    EXPECT_STREQ(cwd, "/dst/moved inner");
    ASSERT_EQ(f_chdir(&fs, "/"), FR_OK);

    // A change of case renames in place.
    ASSERT_EQ(f_rename(&fs, "CODE.PY", "code.py"), FR_OK);
    EXPECT_EQ(list_dir(&fs, "/"), (std::vector<std::string>{"code.py", "dated", "dst/", "other", "src/"}));
    EXPECT_EQ(read_file(&fs, "code.py"), "print(1)");
    ASSERT_EQ(f_rename(&fs, "code.py", "Code.Py"), FR_OK);
    // Renaming to the identical name succeeds and changes nothing.
    ASSERT_EQ(f_rename(&fs, "Code.Py", "Code.Py"), FR_OK);
    FILINFO fno;
    ASSERT_EQ(f_stat(&fs, "CODE.PY", &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "Code.Py");
    EXPECT_EQ(fno.fsize, 8u);
    ASSERT_EQ(f_rename(&fs, "dated", "dst/dated, renamed"), FR_OK);
    ASSERT_EQ(f_stat(&fs, "dst/dated, renamed", &fno), FR_OK);
    // The packed time holds the date in the upper 16 bits and the time of day in the lower 16.
    EXPECT_EQ(fno.fdate, (WORD)(fat_time(2020, 1, 2, 3, 4, 6) >> 16)) << "timestamps move with the file";
    EXPECT_EQ(fno.ftime, (WORD)fat_time(2020, 1, 2, 3, 4, 6));
}

TEST_F(FatFiles, OpenObjectsAreLockedAgainstConflictingUse) {
    ASSERT_EQ(write_file(&fs, "f", "data"), FR_OK);
    ASSERT_EQ(f_mkdir(&fs, "d"), FR_OK);
    FIL w, r1, r2;
    ASSERT_EQ(f_open(&fs, &w, "f", FA_WRITE), FR_OK);
    EXPECT_EQ(f_open(&fs, &r1, "f", FA_WRITE), FR_LOCKED);
    // The name in the other case refers to the same file, so it meets the same lock. A writer
    // keeps out readers as well as other writers.
    EXPECT_EQ(f_open(&fs, &r1, "F", FA_READ), FR_LOCKED);
    EXPECT_EQ(f_unlink(&fs, "f"), FR_LOCKED);
    EXPECT_EQ(f_rename(&fs, "f", "g"), FR_LOCKED);
    ASSERT_EQ(f_close(&w), FR_OK);
    ASSERT_EQ(f_open(&fs, &r1, "f", FA_READ), FR_OK);
    ASSERT_EQ(f_open(&fs, &r2, "f", FA_READ), FR_OK);
    // Readers share the file with each other but block a writer. Were this open allowed, it would
    // truncate the data they are reading.
    EXPECT_EQ(f_open(&fs, &w, "f", FA_WRITE | FA_CREATE_ALWAYS), FR_LOCKED);
    ASSERT_EQ(f_close(&r1), FR_OK);
    // One reader is still open, so closing the other does not release the file yet.
    EXPECT_EQ(f_unlink(&fs, "f"), FR_LOCKED);
    ASSERT_EQ(f_close(&r2), FR_OK);
    DIR dir;
    ASSERT_EQ(f_opendir(&fs, &dir, "d"), FR_OK);
    EXPECT_EQ(f_unlink(&fs, "d"), FR_LOCKED);
    ASSERT_EQ(f_closedir(&dir), FR_OK);
    EXPECT_EQ(f_unlink(&fs, "d"), FR_OK);
    EXPECT_EQ(f_rename(&fs, "f", "g"), FR_OK);
    // The table has a fixed size.
    std::vector<FIL> many(FF_FS_LOCK + 1);
    int opened = 0;
    FRESULT res = FR_OK;
    for (size_t i = 0; i < many.size(); i++) {
        std::string name = "m" + std::to_string(i);
        res = f_open(&fs, &many[i], name.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
        if (res != FR_OK) {
            break;
        }
        opened++;
    }
    EXPECT_EQ(opened, FF_FS_LOCK);
    EXPECT_EQ(res, FR_TOO_MANY_OPEN_FILES);
    // Just the objects that were really opened are closed; the one that failed is left out.
    for (int i = 0; i < opened; i++) {
        EXPECT_EQ(f_close(&many[i]), FR_OK);
    }
}

TEST_F(FatFiles, AFullVolumeGivesShortWritesAndRecovers) {
    DWORD total = free_clusters();
    FIL f;
    ASSERT_EQ(f_open(&fs, &f, "fill", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string chunk(4096, 'z');
    UINT bw = 0;
    size_t written = 0;
    do {
        // A full volume is not an error code here: the call returns FR_OK with a smaller count, so
        // the loop ends on that count.
        ASSERT_EQ(f_write(&f, chunk.data(), (UINT)chunk.size(), &bw), FR_OK);
        written += bw;
    } while (bw == chunk.size());
    // With one 512-byte sector per cluster, the file can take each free cluster completely.
    EXPECT_EQ(written, (size_t)total * 512);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(free_clusters(), 0u);
    // A new directory needs a cluster of its own, and none is free.
    EXPECT_EQ(f_mkdir(&fs, "d"), FR_DENIED);
    ASSERT_EQ(f_unlink(&fs, "fill"), FR_OK);
    EXPECT_EQ(free_clusters(), total);

    // The fixed FAT12/16 root directory fills up too (512 entries).
    int made = 0;
    FRESULT res = FR_OK;
    // Empty files take no clusters, and these short upper-case names need one entry each, so the
    // entries run out first. The limit of 600 lies above 512, so the loop ends by failure and not
    // by count.
    for (int i = 0; i < 600 && res == FR_OK; i++) {
        res = write_file(&fs, ("F" + std::to_string(i)).c_str(), "");
        made += res == FR_OK;
    }
    EXPECT_EQ(res, FR_DENIED);
    EXPECT_EQ(made, 512);
}

TEST_F(FatFiles, TimestampsComeFromTheClockAndUtime) {
    // The seconds are even because FAT stores time in steps of two seconds; an odd value would not
    // come back unchanged.
    test_fattime = fat_time(2016, 9, 1, 16, 43, 34);
    ASSERT_EQ(write_file(&fs, "t", "x"), FR_OK);
    test_fattime = 0;
    FILINFO fno;
    ASSERT_EQ(f_stat(&fs, "t", &fno), FR_OK);
    EXPECT_EQ(((DWORD)fno.fdate << 16) | fno.ftime, fat_time(2016, 9, 1, 16, 43, 34));
    // A newly written file carries the archive attribute and no other.
    EXPECT_EQ(fno.fattrib, AM_ARC);
    FILINFO set = {};
    set.fdate = (WORD)(fat_time(2001, 2, 3, 4, 5, 6) >> 16);
    set.ftime = (WORD)fat_time(2001, 2, 3, 4, 5, 6);
    ASSERT_EQ(f_utime(&fs, "t", &set), FR_OK);
    ASSERT_EQ(f_stat(&fs, "t", &fno), FR_OK);
    EXPECT_EQ(fno.fdate, set.fdate);
    EXPECT_EQ(fno.ftime, set.ftime);
    // The root has no directory entry that could supply the information.
    EXPECT_EQ(f_stat(&fs, "/", &fno), FR_INVALID_NAME);
}
