// Whose file a save may write, on POSIX systems: a save does only what opening the file for writing may
// do, keeps the file's owner, group and mode, and leaves a file it may not write, or cannot fit, exactly
// as it was. A case that needs another user saves from a child process that has become that user, as
// setpriv makes it; a case that needs a small disk mounts a tmpfs in a private mount namespace.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "private_mounts.h"
#include "system/file_system.h"

namespace fs = std::filesystem;
using zelkon::sys::ByteSink;
using zelkon::sys::FileFailure;
using zelkon::sys::FileOp;

namespace {

// Ids that no test machine's account is expected to have: the saving user, the owner of the other
// user's files, and a group the saving user shares with that owner.
constexpr uid_t kSaver = 4243;
constexpr uid_t kOther = 4242;
constexpr gid_t kShared = 5000;

struct Facts {
    std::string bytes;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    friend bool operator==(const Facts&, const Facts&) = default;
};

std::ostream& operator<<(std::ostream& out, const Facts& f) {
    return out << f.bytes.size() << " bytes \"" << f.bytes.substr(0, 8) << "...\", owner " << f.uid << ':'
               << f.gid << ", mode " << std::oct << f.mode << std::dec;
}

Facts factsOf(const fs::path& path) {
    Facts f;
    std::ifstream in(path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        f.uid = st.st_uid;
        f.gid = st.st_gid;
        f.mode = st.st_mode & 07777;
    }
    return f;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using zelkon::testing::privateMountNamespace;

// Who saves: this process as it is, or another user with these groups.
struct Saver {
    std::optional<uid_t> uid;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// How a save ended: empty for success, else "Create: Permission denied" and the like.
std::string outcomeOf(const std::string& path, const std::string& bytes) {
    try {
        zelkon::sys::saveFile(path, bytes.size(), [&](ByteSink& sink) { sink.write(bytes); });
        return {};
    } catch (const FileFailure& failure) {
        static const char* const ops[] = {"Open", "Create", "Read", "Write"};
        return std::string(ops[static_cast<int>(failure.op())]) + ": " + failure.reason();
    }
}

// Saves as `saver`; another user's save runs in a child that drops to that user. Sets `skip` when the
// child cannot become the user.
std::string saveAs(const Saver& saver, const std::string& path, const std::string& bytes, std::string& skip) {
    if (!saver.uid) return outcomeOf(path, bytes);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string report;
        if (::setgroups(saver.groups.size(), saver.groups.data()) != 0 ||
            ::setresgid(saver.gid, saver.gid, saver.gid) != 0 ||
            ::setresuid(*saver.uid, *saver.uid, *saver.uid) != 0)
            report = std::string("skip:becoming another user: ") + std::strerror(errno);
        else
            report = "done:" + outcomeOf(path, bytes);
        [[maybe_unused]] const auto written = ::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (report.rfind("skip:", 0) == 0) {
        skip = report.substr(5);
        return {};
    }
    if (report.rfind("done:", 0) != 0) return "the saving child ended without a word";
    return report.substr(5);
}

// Owner, group and mode of the case's folder or file.
struct Owned {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

struct Case {
    const char* name;
    Owned folder;
    Owned file;
    Saver saver;
    bool sparseOnFullDisk;
    // Empty: saved, with the file's owner, group and mode unchanged. Else the failure, file untouched.
    std::string refusal;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const std::string kDenied = std::string("Create: ") + std::strerror(EACCES);
const std::string kNoRoom = std::string("Create: ") + std::strerror(ENOSPC);

const Saver kAsSaver{kSaver, kSaver, {}};
const Saver kAsGroupMember{kSaver, kSaver, {kShared}};
const Saver kAsRoot{};
const Owned kSaversFolder{kSaver, kSaver, 0755};
const Owned kRootsFolder{0, 0, 0755};

const Case kCases[] = {
    {"ReadOnlyOwnFile", kSaversFolder, {kSaver, kSaver, 0444}, kAsSaver, false, kDenied},
    {"AnotherUsersFileInTheSaversFolder", kSaversFolder, {kOther, kOther, 0644}, kAsSaver, false, kDenied},
    {"GroupSharedFile", {kOther, kShared, 02775}, {kOther, kShared, 0664}, kAsGroupMember, false, ""},
    {"AnotherUsersFileInAStickyFolder", {0, 0, 01777}, {kOther, kOther, 0666}, kAsSaver, false, ""},
    // Root keeps its usual rights: it may write a read-only file, which stays read-only and its owner's.
    {"RootSavesAReadOnlyFile", kRootsFolder, {kOther, kOther, 0444}, kAsRoot, false, ""},
    // Text, a hole, text: writing the hole needs blocks although the file does not grow.
    {"SparseFileOnAFullDisk", kRootsFolder, {0, 0, 0644}, kAsRoot, true, kNoRoom},
};

class SaveRights : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        char name[] = "/tmp/zelkon-rights-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr) << std::strerror(errno);
        base_ = name;
        // Any user may pass through to the case's own folder.
        ASSERT_EQ(::chmod(base_.c_str(), 0755), 0) << std::strerror(errno);
    }
    void TearDown() override {
        if (!mount_.empty()) ::umount2(mount_.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    fs::path base_;
    fs::path mount_;
};

TEST_P(SaveRights, OwnerGroupModeAndBytes) {
    const Case& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away and becoming another user need root";
    fs::path folder = base_ / "folder";
    fs::create_directory(folder);
    if (c.sparseOnFullDisk) {
        if (auto why = privateMountNamespace(); !why.empty()) GTEST_SKIP() << "no private mount: " << why;
        if (::mount("zelkon-test", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "mounting a tmpfs: " << std::strerror(errno);
        mount_ = folder;
    }
    const fs::path file = folder / "doc.txt";
    std::string newBytes = "new text\r\n";
    {
        std::ofstream out(file, std::ios::binary);
        out << "old text\r\n";
        if (c.sparseOnFullDisk) {
            out.seekp(512 * 1024);
            out << "tail\r\n";
        }
    }
    if (c.sparseOnFullDisk) {
        // Fill the disk, then ask for the hole's worth of new text: no more than the file's size.
        std::ofstream filler(folder / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 1024 && filler.write(block.data(), block.size()); ++i) {
        }
        newBytes.assign(static_cast<std::size_t>(fs::file_size(file)), 'n');
    }
    ASSERT_EQ(::chown(file.c_str(), c.file.uid, c.file.gid), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(file.c_str(), c.file.mode), 0) << std::strerror(errno);
    ASSERT_EQ(::chown(folder.c_str(), c.folder.uid, c.folder.gid), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder.mode), 0) << std::strerror(errno);

    const Facts before = factsOf(file);
    const auto namesBefore = namesIn(folder);
    std::string skip;
    const std::string outcome = saveAs(c.saver, file.string(), newBytes, skip);
    if (!skip.empty()) GTEST_SKIP() << skip;

    EXPECT_EQ(outcome, c.refusal);
    Facts expected = before;
    if (c.refusal.empty()) expected.bytes = newBytes;
    EXPECT_EQ(factsOf(file), expected);
    EXPECT_EQ(namesIn(folder), namesBefore);  // no temporary file stays
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveRights, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
