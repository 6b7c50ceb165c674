#pragma once
// One way to replace a set of files in a folder so that a crash, a kill or a
// full disk at any moment leaves either the whole old set or the whole new
// set, never a mix and never a file missing:
//
//   0. the set's journal ("<tag>.r56set-XXXXXX") is made, empty, before
//      anything else, and the set holds an advisory lock on it (flock) until
//      the commit is over or the set is thrown away: XXXXXX is the set's own
//      mark, carried by every working file of the set;
//   1. every new file is written completely under a temporary name beside
//      its target ("<name>.r56new-XXXXXX") and flushed to the disk;
//   2. every existing target gets a second name ("<name>.r56old-XXXXXX",
//      a hard link, so it costs no room) to fall back on;
//   3. the journal receives the intended renames and removals and is
//      flushed, the folder with it;
//   4. each temporary is renamed over its target (one atomic step each: the
//      target holds the old or the new file at every instant), the files to
//      drop are removed, and the folder is flushed: a flush that fails is no
//      commit (the journal stays for the next reader to finish the set);
//   5. the second names and the journal go.
//
// A folder without room for both sets (a diskette) is emptied first
// (`makeroom`): the journal names the old files and their copies in a folder
// on another disk, the copies are made there as a set of their own (with the
// old files' times), the journal says they are whole ("kept"), and only then
// do the old files leave the folder; the commit then goes on as above. Until
// the new set is complete, an undo gives the old files back from their
// copies, times and all; once it is, the copies go, and only then the
// journal: a reader that finds it drops what a kill left of them.
//
// `recoverfolder` (run before a folder is read) finishes the renames of a
// complete journal left by a killed commit, throws away the working files of
// an incomplete one (putting back, from their copies, the old files a folder
// emptied for room had lost), and removes stale temporaries. A set whose journal is
// locked is being committed by a live program (another copy, say, saving
// another declaration in the same folder): it and its working files are
// left alone. A killed program holds no lock, so its set is settled by the
// next reader.
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace r56::platform {

class FileSet
{
public:
    // The moments at which a commit can be stopped (by a kill, or by the
    // test hook below). `index` counts the renames and removals.
    enum class Step {
        Staged,        // every temporary flushed; nothing else done
        Linked,        // the old files have their second names
        Journaled,     // the journal is complete and on the disk
        Copied,        // the old files of a folder emptied for room have their
                       // copies, and the journal says so
        Emptied,       // old file `index` is gone from that folder
        Renamed,       // temporary `index` has taken its target's name
        Dropped,       // file to drop `index` is gone
        Released,      // the second names are gone; the journal is still there
        Done,          // the journal is gone
    };

    // `folder` holds every target; `tag` names the journal (a declaration's
    // base name, say) so that one can tell whose it was.
    explicit FileSet(const QString &folder, const QString &tag = QStringLiteral("r56"));
    ~FileSet(); // what was staged and not committed is thrown away
    FileSet(const FileSet &) = delete;
    FileSet &operator=(const FileSet &) = delete;

    // A new temporary for `target` (a file name or a path in the folder),
    // open for writing, with the permissions of the file it replaces (or the
    // usual ones for a new file). Null when it cannot be made or the target
    // is not a regular file; the set then fails its commit. Owned by the set.
    QFile *stage(const QString &target);
    // The same, written with `bytes` and flushed.
    bool stagebytes(const QString &target, QByteArrayView bytes);
    // The same, a complete copy of `source` (a regular file): a new file, or
    // one with the times of `source` (a copy to give back as it was).
    enum class Times { New, Kept };
    bool stagecopy(const QString &target, const QString &source, Times times = Times::New);
    // `target` is removed by the commit (nothing when it does not exist).
    void drop(const QString &target);

    // Before anything is staged, where the folder has no room for the new
    // set beside the old one: the files `names` (those that exist) are
    // copied into a new folder in `keepfolder` (on a disk with room; made
    // when missing) and then taken off the folder. Whatever becomes of the
    // set, those files come back from their copies unless the new set is
    // committed whole; the copies then go, and `keepfolder` with them when
    // nothing else is left in it. False (the set failed, the folder as it
    // was) when the copies could not be made or a file not removed.
    bool makeroom(const QStringList &names, const QString &keepfolder);

    // Flushes `f` (one of the staged files) to the disk and closes it; may
    // run on several threads for different files. Commit does it for any
    // file not yet finished.
    static bool finish(QFile *f);
    // The same for a file the caller has just written into (`written`: the
    // writing went well; when not, the system's error of the write that
    // failed is still in errno). False when the file is not whole on the
    // disk: the set then fails with that error and the file's target. May
    // run on several threads for different files of the set.
    bool finish(QFile *f, bool written);

    // Steps 1-5. False when anything failed before the journal was complete
    // (the old set is untouched, the temporaries are gone), when a rename
    // failed after it (the old files are put back; where the journal cannot
    // say so, it stays as it is and the next reader settles the set), or when
    // the folder could not be flushed after the renames (the new set may not
    // be on the medium; the journal stays for the next reader while the
    // renames may not be there). `error()` says which.
    bool commit();
    // Throws the staged files away; the set then commits nothing. A set whose
    // commit left its journal for the next reader is left as it is.
    void discard();

    // The caller refuses the set for a reason of its own found on `file`
    // (the system's error `error` when a call failed, 0 otherwise): the set
    // fails as though one of its own steps had, and says so. False.
    bool refuse(const QString &file, int error = 0, bool reading = false);

    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    QString folder() const { return m_folder; }
    // What failed the set, carried up from the call that failed: the
    // system's error number (0 when no call failed: a name that is no
    // regular file, say), and the file it was on, as the set's caller named
    // it (a target, a source of a copy, or the folder itself for the set's
    // own working files).
    int systemerror() const { return m_errno; }
    QString failedfile() const { return m_errorfile; }
    // The same for the user, bilingual: the file and the system's reason
    // (platform::unreadabletext or unwrittentext). Empty while nothing
    // failed.
    QString failuretext() const;

    // Test hook: called at every step of every commit; a test stops the
    // commit there by throwing `Killed` (the set then leaves the disk exactly
    // as a kill would) or by ending the process.
    using Hook = std::function<void(Step step, int index)>;
    static void setHook(Hook hook);
    struct Killed
    {
    };

private:
    struct Entry;
    // The set fails (the first failure is the one kept): `why` for the
    // developer, `file` and the system's `error` for the user.
    bool fail(const QString &why, const QString &file, int error, bool reading = false);
    void step(Step s, int index = -1);
    // Step 0: the journal made and locked (once); false when it cannot be.
    bool begin();
    // The journal goes and its lock with it.
    void endjournal(bool remove);
    // Stops here as a kill would: the journal stays for the next reader, its
    // lock goes.
    void leave();
    // The old files of a folder emptied for room put back from their
    // copies; the copies go once that is done. False (the journal stays for
    // the next reader) when they could not all be put back.
    bool givebackkept();

    QString m_journal; // the journal's file name, once begun
    QString m_mark;    // its XXXXXX
    int m_lock = -1;   // the journal, open and locked while the set lives

    QString m_folder;
    QString m_tag;
    QList<std::shared_ptr<Entry>> m_entries;
    QStringList m_drops;
    QStringList m_kept;      // the files taken off the folder for room
    QString m_keepfolder;    // where their copies are
    bool m_emptied = false;  // the journal names the copies (from `Copied` on)
    bool m_failed = false;
    bool m_committed = false;
    bool m_left = false;     // the journal was left for the next reader
    QString m_error;
    int m_errno = 0;
    QString m_errorfile;
    bool m_errorread = false;
    std::mutex m_failing; // staged files finished on several threads
};

// Finishes or undoes what a killed commit left in `folder` and removes stale
// temporaries; sets that a live program is committing (their journal is
// locked) are left as they are, whoever reads. False when a left journal could not be carried out (it then
// stays for the next try) or a temporary could not be removed (a medium that
// cannot be written): the folder may then hold a mix of two sets. True
// otherwise, also for a folder that does not exist. `Recovery::changed`
// tells whether a left journal was carried out, i.e. whether files of the
// folder were renamed or removed.
//
// A reader that only cares for some of the folder's files may settle only
// their sets (a live commit of any set is left alone in every case, by its
// lock): the journals of sets made with `tag` (every tag when empty) and, of
// the temporaries no journal speaks for, those whose target's file name
// `temporary` accepts (every one when not given).
//
// A set of the scope that a live program is committing is, as a rule, left
// alone. A reader that is about to read the files (not only to write its
// own) waits up to `wait` milliseconds for that commit to end and then
// settles what it left; when it has not ended by then, that is said
// (`Recovery::busy`) and the result is false: the folder holds a
// mix at that moment.
//
// A folder the system says is not there holds nothing to settle; one that
// could not be looked at or listed may hold a half-done set: false, with the
// system's error in `Recovery::unreadable`. A set that could not be finished
// or undone gives false too, with the system's error of the first call that
// stopped it in `Recovery::stuck` (0 when none is known).
struct RecoveryScope
{
    QString tag;
    std::function<bool(const QString &target)> temporary;
    int wait = 0;
};
// What a recovery did or met, besides its yes or no.
struct Recovery
{
    bool changed = false; // files of the folder were put right
    bool busy = false;    // a live commit did not end within the wait
    int unreadable = 0;   // the system's error of a look, listing or journal read that failed
    int stuck = 0;        // the system's error of the call that stopped a set being put right
};
bool recoverfolder(const QString &folder, const RecoveryScope &scope = {}, Recovery *outcome = nullptr);

// The folders that sets emptied for room with their copies in `keepfolder`
// (`FileSet::makeroom`) and that were not yet put right: the copies wait
// there until a reader of such a folder settles it.
QStringList emptiedfolders(const QString &keepfolder);

// Whether `name` is one of the set's own working files (temporaries, second
// names, journals): never a declaration's file, skipped by folder listings.
bool isfilesetname(const QString &name);

// Flushes the folder's entry list to the disk (after renames in it).
bool syncfolder(const QString &folder);

// The file a failed set names above its reason (`FileSet::failuretext`):
// the one the reason is about, or the set's folder, so that the two never
// disagree.
QString failedpath(const FileSet &set);

} // namespace r56::platform
