// The workflows' file operations on the KORVY volume: folders with their parents, whole trees deleted
// deepest first (deeper than any recursion would like), moves.
#include <string>
#include "supervisor/shared/workflow.h"
#include "vfs_fixture.h"

class WorkflowFiles : public VolumeTest<> {
protected:
    supervisor_vfs_t *vfs() {
        return (supervisor_vfs_t *)filesystem_korvy();
    }
    FRESULT stat(const std::string &path, bool *is_dir = nullptr) {
        // Starting from false means a failed lookup reports "not a folder" instead of leaving the
        // caller's old value.
        bool d = false;
        FRESULT res = supervisor_vfs_stat(vfs(), path.c_str(), &d, nullptr, nullptr);
        if (is_dir != nullptr) {
            *is_dir = d;
        }
        return res;
    }
};

TEST_F(WorkflowFiles, MakesFoldersWithTheirParents) {
    // FAT stores modification times in steps of two seconds. This is an even number of seconds, so
    // it can be read back exactly.
    const uint64_t mtime_ns = 1700000000ULL * 1000000000ULL;
    EXPECT_EQ(supervisor_workflow_mkdir_parents(vfs(), mtime_ns, "/a/b/c"), FR_OK);
    bool is_dir = false;
    EXPECT_EQ(stat("/a/b/c", &is_dir), FR_OK);
    EXPECT_TRUE(is_dir);
    uint64_t got = 0;
    // Looks at a parent instead of the last folder, to show that folders made along the way get
    // the given time too.
    EXPECT_EQ(supervisor_vfs_stat(vfs(), "/a/b", nullptr, nullptr, &got), FR_OK);
    EXPECT_EQ(got, mtime_ns);
    EXPECT_EQ(supervisor_workflow_mkdir_parents(vfs(), mtime_ns, "/a/b/c"), FR_EXIST);
    write_file("/a/file", "x");
    // A file in the middle of the path gives the same FR_EXIST as a folder that is already there.
    EXPECT_EQ(supervisor_workflow_mkdir_parents(vfs(), mtime_ns, "/a/file/d"), FR_EXIST);
    // Unlike the call above, this one does not make missing parents.
    EXPECT_EQ(supervisor_workflow_mkdir(vfs(), mtime_ns, "/none/d"), FR_NO_PATH);
}

TEST_F(WorkflowFiles, DeletesADeepTreeDeepestFirst) {
    std::string path = "";
    for (int depth = 0; depth < 40; depth++) {
        // Each level adds three characters, so the deepest folder's path is 120 long. Every level
        // also holds a file, so no folder is empty when the deletion reaches it.
        path += "/d" + std::to_string(depth % 10);
        ASSERT_EQ(supervisor_workflow_mkdir(vfs(), 0, path.c_str()), FR_OK) << path;
        write_file(path + "/f.txt", "content");
    }
    write_file("/keep.txt", "kept");
    EXPECT_EQ(supervisor_workflow_delete_recursive(vfs(), "/d0"), FR_OK);
    EXPECT_EQ(stat("/d0"), FR_NO_FILE);
    EXPECT_EQ(read_file("/keep.txt"), "kept");
    // The same call also accepts a plain file.
    EXPECT_EQ(supervisor_workflow_delete_recursive(vfs(), "/keep.txt"), FR_OK);
    EXPECT_EQ(stat("/keep.txt"), FR_NO_FILE);
    EXPECT_EQ(supervisor_workflow_delete_recursive(vfs(), "/missing"), FR_NO_FILE);
}

TEST_F(WorkflowFiles, MovesWithoutReplacing) {
    write_file("/old.py", "1");
    write_file("/taken.py", "2");
    // The refused move must leave its source in place, since the next line moves that same file.
    EXPECT_EQ(supervisor_workflow_move(vfs(), "/old.py", "/taken.py"), FR_EXIST);
    EXPECT_EQ(supervisor_workflow_move(vfs(), "/old.py", "/new.py"), FR_OK);
    EXPECT_EQ(read_file("/new.py"), "1");
    EXPECT_EQ(read_file("/taken.py"), "2");
    EXPECT_EQ(supervisor_workflow_move(vfs(), "/old.py", "/other.py"), FR_NO_FILE);
}
