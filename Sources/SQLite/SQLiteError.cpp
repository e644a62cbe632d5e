#include "SQLite/SQLiteError.hpp"

#include <sqlite3.h>

#include <unordered_map>

namespace quoril::SQLite {

namespace {

// The constant's name for the code, or the number for a code without one.
std::string nameOfCode(std::int32_t rawValue) {
    static const std::unordered_map<std::int32_t, const char*> names{
        {SQLITE_OK, "SQLITE_OK"},
        {SQLITE_ERROR, "SQLITE_ERROR"},
        {SQLITE_INTERNAL, "SQLITE_INTERNAL"},
        {SQLITE_PERM, "SQLITE_PERM"},
        {SQLITE_ABORT, "SQLITE_ABORT"},
        {SQLITE_BUSY, "SQLITE_BUSY"},
        {SQLITE_LOCKED, "SQLITE_LOCKED"},
        {SQLITE_NOMEM, "SQLITE_NOMEM"},
        {SQLITE_READONLY, "SQLITE_READONLY"},
        {SQLITE_INTERRUPT, "SQLITE_INTERRUPT"},
        {SQLITE_IOERR, "SQLITE_IOERR"},
        {SQLITE_CORRUPT, "SQLITE_CORRUPT"},
        {SQLITE_NOTFOUND, "SQLITE_NOTFOUND"},
        {SQLITE_FULL, "SQLITE_FULL"},
        {SQLITE_CANTOPEN, "SQLITE_CANTOPEN"},
        {SQLITE_PROTOCOL, "SQLITE_PROTOCOL"},
        {SQLITE_EMPTY, "SQLITE_EMPTY"},
        {SQLITE_SCHEMA, "SQLITE_SCHEMA"},
        {SQLITE_TOOBIG, "SQLITE_TOOBIG"},
        {SQLITE_CONSTRAINT, "SQLITE_CONSTRAINT"},
        {SQLITE_MISMATCH, "SQLITE_MISMATCH"},
        {SQLITE_MISUSE, "SQLITE_MISUSE"},
        {SQLITE_NOLFS, "SQLITE_NOLFS"},
        {SQLITE_AUTH, "SQLITE_AUTH"},
        {SQLITE_FORMAT, "SQLITE_FORMAT"},
        {SQLITE_RANGE, "SQLITE_RANGE"},
        {SQLITE_NOTADB, "SQLITE_NOTADB"},
        {SQLITE_NOTICE, "SQLITE_NOTICE"},
        {SQLITE_WARNING, "SQLITE_WARNING"},
        {SQLITE_ROW, "SQLITE_ROW"},
        {SQLITE_DONE, "SQLITE_DONE"},
        {SQLITE_ERROR_MISSING_COLLSEQ, "SQLITE_ERROR_MISSING_COLLSEQ"},
        {SQLITE_ERROR_RETRY, "SQLITE_ERROR_RETRY"},
        {SQLITE_ERROR_SNAPSHOT, "SQLITE_ERROR_SNAPSHOT"},
        {SQLITE_IOERR_READ, "SQLITE_IOERR_READ"},
        {SQLITE_IOERR_SHORT_READ, "SQLITE_IOERR_SHORT_READ"},
        {SQLITE_IOERR_WRITE, "SQLITE_IOERR_WRITE"},
        {SQLITE_IOERR_FSYNC, "SQLITE_IOERR_FSYNC"},
        {SQLITE_IOERR_DIR_FSYNC, "SQLITE_IOERR_DIR_FSYNC"},
        {SQLITE_IOERR_TRUNCATE, "SQLITE_IOERR_TRUNCATE"},
        {SQLITE_IOERR_FSTAT, "SQLITE_IOERR_FSTAT"},
        {SQLITE_IOERR_UNLOCK, "SQLITE_IOERR_UNLOCK"},
        {SQLITE_IOERR_RDLOCK, "SQLITE_IOERR_RDLOCK"},
        {SQLITE_IOERR_DELETE, "SQLITE_IOERR_DELETE"},
        {SQLITE_IOERR_BLOCKED, "SQLITE_IOERR_BLOCKED"},
        {SQLITE_IOERR_NOMEM, "SQLITE_IOERR_NOMEM"},
        {SQLITE_IOERR_ACCESS, "SQLITE_IOERR_ACCESS"},
        {SQLITE_IOERR_CHECKRESERVEDLOCK, "SQLITE_IOERR_CHECKRESERVEDLOCK"},
        {SQLITE_IOERR_LOCK, "SQLITE_IOERR_LOCK"},
        {SQLITE_IOERR_CLOSE, "SQLITE_IOERR_CLOSE"},
        {SQLITE_IOERR_DIR_CLOSE, "SQLITE_IOERR_DIR_CLOSE"},
        {SQLITE_IOERR_SHMOPEN, "SQLITE_IOERR_SHMOPEN"},
        {SQLITE_IOERR_SHMSIZE, "SQLITE_IOERR_SHMSIZE"},
        {SQLITE_IOERR_SHMLOCK, "SQLITE_IOERR_SHMLOCK"},
        {SQLITE_IOERR_SHMMAP, "SQLITE_IOERR_SHMMAP"},
        {SQLITE_IOERR_SEEK, "SQLITE_IOERR_SEEK"},
        {SQLITE_IOERR_DELETE_NOENT, "SQLITE_IOERR_DELETE_NOENT"},
        {SQLITE_IOERR_MMAP, "SQLITE_IOERR_MMAP"},
        {SQLITE_IOERR_GETTEMPPATH, "SQLITE_IOERR_GETTEMPPATH"},
        {SQLITE_IOERR_CONVPATH, "SQLITE_IOERR_CONVPATH"},
        {SQLITE_IOERR_VNODE, "SQLITE_IOERR_VNODE"},
        {SQLITE_IOERR_AUTH, "SQLITE_IOERR_AUTH"},
        {SQLITE_IOERR_BEGIN_ATOMIC, "SQLITE_IOERR_BEGIN_ATOMIC"},
        {SQLITE_IOERR_COMMIT_ATOMIC, "SQLITE_IOERR_COMMIT_ATOMIC"},
        {SQLITE_IOERR_ROLLBACK_ATOMIC, "SQLITE_IOERR_ROLLBACK_ATOMIC"},
        {SQLITE_IOERR_DATA, "SQLITE_IOERR_DATA"},
        {SQLITE_IOERR_CORRUPTFS, "SQLITE_IOERR_CORRUPTFS"},
        {SQLITE_LOCKED_SHAREDCACHE, "SQLITE_LOCKED_SHAREDCACHE"},
        {SQLITE_LOCKED_VTAB, "SQLITE_LOCKED_VTAB"},
        {SQLITE_BUSY_RECOVERY, "SQLITE_BUSY_RECOVERY"},
        {SQLITE_BUSY_SNAPSHOT, "SQLITE_BUSY_SNAPSHOT"},
        {SQLITE_BUSY_TIMEOUT, "SQLITE_BUSY_TIMEOUT"},
        {SQLITE_CANTOPEN_NOTEMPDIR, "SQLITE_CANTOPEN_NOTEMPDIR"},
        {SQLITE_CANTOPEN_ISDIR, "SQLITE_CANTOPEN_ISDIR"},
        {SQLITE_CANTOPEN_FULLPATH, "SQLITE_CANTOPEN_FULLPATH"},
        {SQLITE_CANTOPEN_CONVPATH, "SQLITE_CANTOPEN_CONVPATH"},
        {SQLITE_CANTOPEN_DIRTYWAL, "SQLITE_CANTOPEN_DIRTYWAL"},
        {SQLITE_CANTOPEN_SYMLINK, "SQLITE_CANTOPEN_SYMLINK"},
        {SQLITE_CORRUPT_VTAB, "SQLITE_CORRUPT_VTAB"},
        {SQLITE_CORRUPT_SEQUENCE, "SQLITE_CORRUPT_SEQUENCE"},
        {SQLITE_CORRUPT_INDEX, "SQLITE_CORRUPT_INDEX"},
        {SQLITE_READONLY_RECOVERY, "SQLITE_READONLY_RECOVERY"},
        {SQLITE_READONLY_CANTLOCK, "SQLITE_READONLY_CANTLOCK"},
        {SQLITE_READONLY_ROLLBACK, "SQLITE_READONLY_ROLLBACK"},
        {SQLITE_READONLY_DBMOVED, "SQLITE_READONLY_DBMOVED"},
        {SQLITE_READONLY_CANTINIT, "SQLITE_READONLY_CANTINIT"},
        {SQLITE_READONLY_DIRECTORY, "SQLITE_READONLY_DIRECTORY"},
        {SQLITE_ABORT_ROLLBACK, "SQLITE_ABORT_ROLLBACK"},
        {SQLITE_CONSTRAINT_CHECK, "SQLITE_CONSTRAINT_CHECK"},
        {SQLITE_CONSTRAINT_COMMITHOOK, "SQLITE_CONSTRAINT_COMMITHOOK"},
        {SQLITE_CONSTRAINT_FOREIGNKEY, "SQLITE_CONSTRAINT_FOREIGNKEY"},
        {SQLITE_CONSTRAINT_FUNCTION, "SQLITE_CONSTRAINT_FUNCTION"},
        {SQLITE_CONSTRAINT_NOTNULL, "SQLITE_CONSTRAINT_NOTNULL"},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "SQLITE_CONSTRAINT_PRIMARYKEY"},
        {SQLITE_CONSTRAINT_TRIGGER, "SQLITE_CONSTRAINT_TRIGGER"},
        {SQLITE_CONSTRAINT_UNIQUE, "SQLITE_CONSTRAINT_UNIQUE"},
        {SQLITE_CONSTRAINT_VTAB, "SQLITE_CONSTRAINT_VTAB"},
        {SQLITE_CONSTRAINT_ROWID, "SQLITE_CONSTRAINT_ROWID"},
        {SQLITE_CONSTRAINT_PINNED, "SQLITE_CONSTRAINT_PINNED"},
        {SQLITE_CONSTRAINT_DATATYPE, "SQLITE_CONSTRAINT_DATATYPE"},
        {SQLITE_NOTICE_RECOVER_WAL, "SQLITE_NOTICE_RECOVER_WAL"},
        {SQLITE_NOTICE_RECOVER_ROLLBACK, "SQLITE_NOTICE_RECOVER_ROLLBACK"},
        {SQLITE_WARNING_AUTOINDEX, "SQLITE_WARNING_AUTOINDEX"},
        {SQLITE_AUTH_USER, "SQLITE_AUTH_USER"},
        {SQLITE_OK_LOAD_PERMANENTLY, "SQLITE_OK_LOAD_PERMANENTLY"},
        {SQLITE_OK_SYMLINK, "SQLITE_OK_SYMLINK"},
    };
    const auto found = names.find(rawValue);
    return found != names.end() ? found->second : std::to_string(rawValue);
}

quoril::Error::UserInfo reasonInfo(std::string reason) {
    if (reason.empty()) return {};
    return {{"reason", std::move(reason)}};
}

}  // namespace

SQLiteError::SQLiteError(std::int32_t rawValue, std::string reason)
    : quoril::Error(domain, rawValue, nameOfCode(rawValue), reasonInfo(std::move(reason))), rawValue_(rawValue) {}

std::string SQLiteError::description() const {
    return sqlite3_errstr(rawValue_);
}

bool SQLiteError::matches(const std::exception& error) const noexcept {
    const auto* sqliteError = dynamic_cast<const SQLiteError*>(&error);
    if (!sqliteError) return false;
    return sqliteError->rawValue_ == rawValue_ || (sqliteError->rawValue_ & 0xFF) == rawValue_;
}

bool SQLiteError::matches(const std::exception_ptr& error) const noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return matches(thrown);
    } catch (...) {
        return false;
    }
}

const SQLiteError SQLiteError::ok{SQLITE_OK};
const SQLiteError SQLiteError::error{SQLITE_ERROR};
const SQLiteError SQLiteError::internal{SQLITE_INTERNAL};
const SQLiteError SQLiteError::perm{SQLITE_PERM};
const SQLiteError SQLiteError::abort{SQLITE_ABORT};
const SQLiteError SQLiteError::busy{SQLITE_BUSY};
const SQLiteError SQLiteError::locked{SQLITE_LOCKED};
const SQLiteError SQLiteError::nomem{SQLITE_NOMEM};
const SQLiteError SQLiteError::readonly{SQLITE_READONLY};
const SQLiteError SQLiteError::interrupt{SQLITE_INTERRUPT};
const SQLiteError SQLiteError::ioerr{SQLITE_IOERR};
const SQLiteError SQLiteError::corrupt{SQLITE_CORRUPT};
const SQLiteError SQLiteError::notfound{SQLITE_NOTFOUND};
const SQLiteError SQLiteError::full{SQLITE_FULL};
const SQLiteError SQLiteError::cantopen{SQLITE_CANTOPEN};
const SQLiteError SQLiteError::protocol{SQLITE_PROTOCOL};
const SQLiteError SQLiteError::empty{SQLITE_EMPTY};
const SQLiteError SQLiteError::schema{SQLITE_SCHEMA};
const SQLiteError SQLiteError::toobig{SQLITE_TOOBIG};
const SQLiteError SQLiteError::constraint{SQLITE_CONSTRAINT};
const SQLiteError SQLiteError::mismatch{SQLITE_MISMATCH};
const SQLiteError SQLiteError::misuse{SQLITE_MISUSE};
const SQLiteError SQLiteError::nolfs{SQLITE_NOLFS};
const SQLiteError SQLiteError::auth{SQLITE_AUTH};
const SQLiteError SQLiteError::format{SQLITE_FORMAT};
const SQLiteError SQLiteError::range{SQLITE_RANGE};
const SQLiteError SQLiteError::notadb{SQLITE_NOTADB};
const SQLiteError SQLiteError::notice{SQLITE_NOTICE};
const SQLiteError SQLiteError::warning{SQLITE_WARNING};
const SQLiteError SQLiteError::row{SQLITE_ROW};
const SQLiteError SQLiteError::done{SQLITE_DONE};
const SQLiteError SQLiteError::errorMissingCollseq{SQLITE_ERROR_MISSING_COLLSEQ};
const SQLiteError SQLiteError::errorRetry{SQLITE_ERROR_RETRY};
const SQLiteError SQLiteError::errorSnapshot{SQLITE_ERROR_SNAPSHOT};
const SQLiteError SQLiteError::ioerrRead{SQLITE_IOERR_READ};
const SQLiteError SQLiteError::ioerrShortRead{SQLITE_IOERR_SHORT_READ};
const SQLiteError SQLiteError::ioerrWrite{SQLITE_IOERR_WRITE};
const SQLiteError SQLiteError::ioerrFsync{SQLITE_IOERR_FSYNC};
const SQLiteError SQLiteError::ioerrDirFsync{SQLITE_IOERR_DIR_FSYNC};
const SQLiteError SQLiteError::ioerrTruncate{SQLITE_IOERR_TRUNCATE};
const SQLiteError SQLiteError::ioerrFstat{SQLITE_IOERR_FSTAT};
const SQLiteError SQLiteError::ioerrUnlock{SQLITE_IOERR_UNLOCK};
const SQLiteError SQLiteError::ioerrRdlock{SQLITE_IOERR_RDLOCK};
const SQLiteError SQLiteError::ioerrDelete{SQLITE_IOERR_DELETE};
const SQLiteError SQLiteError::ioerrBlocked{SQLITE_IOERR_BLOCKED};
const SQLiteError SQLiteError::ioerrNomem{SQLITE_IOERR_NOMEM};
const SQLiteError SQLiteError::ioerrAccess{SQLITE_IOERR_ACCESS};
const SQLiteError SQLiteError::ioerrCheckreservedlock{SQLITE_IOERR_CHECKRESERVEDLOCK};
const SQLiteError SQLiteError::ioerrLock{SQLITE_IOERR_LOCK};
const SQLiteError SQLiteError::ioerrClose{SQLITE_IOERR_CLOSE};
const SQLiteError SQLiteError::ioerrDirClose{SQLITE_IOERR_DIR_CLOSE};
const SQLiteError SQLiteError::ioerrShmopen{SQLITE_IOERR_SHMOPEN};
const SQLiteError SQLiteError::ioerrShmsize{SQLITE_IOERR_SHMSIZE};
const SQLiteError SQLiteError::ioerrShmlock{SQLITE_IOERR_SHMLOCK};
const SQLiteError SQLiteError::ioerrShmmap{SQLITE_IOERR_SHMMAP};
const SQLiteError SQLiteError::ioerrSeek{SQLITE_IOERR_SEEK};
const SQLiteError SQLiteError::ioerrDeleteNoent{SQLITE_IOERR_DELETE_NOENT};
const SQLiteError SQLiteError::ioerrMmap{SQLITE_IOERR_MMAP};
const SQLiteError SQLiteError::ioerrGettemppath{SQLITE_IOERR_GETTEMPPATH};
const SQLiteError SQLiteError::ioerrConvpath{SQLITE_IOERR_CONVPATH};
const SQLiteError SQLiteError::ioerrVnode{SQLITE_IOERR_VNODE};
const SQLiteError SQLiteError::ioerrAuth{SQLITE_IOERR_AUTH};
const SQLiteError SQLiteError::ioerrBeginAtomic{SQLITE_IOERR_BEGIN_ATOMIC};
const SQLiteError SQLiteError::ioerrCommitAtomic{SQLITE_IOERR_COMMIT_ATOMIC};
const SQLiteError SQLiteError::ioerrRollbackAtomic{SQLITE_IOERR_ROLLBACK_ATOMIC};
const SQLiteError SQLiteError::ioerrData{SQLITE_IOERR_DATA};
const SQLiteError SQLiteError::ioerrCorruptfs{SQLITE_IOERR_CORRUPTFS};
const SQLiteError SQLiteError::lockedSharedcache{SQLITE_LOCKED_SHAREDCACHE};
const SQLiteError SQLiteError::lockedVtab{SQLITE_LOCKED_VTAB};
const SQLiteError SQLiteError::busyRecovery{SQLITE_BUSY_RECOVERY};
const SQLiteError SQLiteError::busySnapshot{SQLITE_BUSY_SNAPSHOT};
const SQLiteError SQLiteError::busyTimeout{SQLITE_BUSY_TIMEOUT};
const SQLiteError SQLiteError::cantopenNotempdir{SQLITE_CANTOPEN_NOTEMPDIR};
const SQLiteError SQLiteError::cantopenIsdir{SQLITE_CANTOPEN_ISDIR};
const SQLiteError SQLiteError::cantopenFullpath{SQLITE_CANTOPEN_FULLPATH};
const SQLiteError SQLiteError::cantopenConvpath{SQLITE_CANTOPEN_CONVPATH};
const SQLiteError SQLiteError::cantopenDirtywal{SQLITE_CANTOPEN_DIRTYWAL};
const SQLiteError SQLiteError::cantopenSymlink{SQLITE_CANTOPEN_SYMLINK};
const SQLiteError SQLiteError::corruptVtab{SQLITE_CORRUPT_VTAB};
const SQLiteError SQLiteError::corruptSequence{SQLITE_CORRUPT_SEQUENCE};
const SQLiteError SQLiteError::corruptIndex{SQLITE_CORRUPT_INDEX};
const SQLiteError SQLiteError::readonlyRecovery{SQLITE_READONLY_RECOVERY};
const SQLiteError SQLiteError::readonlyCantlock{SQLITE_READONLY_CANTLOCK};
const SQLiteError SQLiteError::readonlyRollback{SQLITE_READONLY_ROLLBACK};
const SQLiteError SQLiteError::readonlyDbmoved{SQLITE_READONLY_DBMOVED};
const SQLiteError SQLiteError::readonlyCantinit{SQLITE_READONLY_CANTINIT};
const SQLiteError SQLiteError::readonlyDirectory{SQLITE_READONLY_DIRECTORY};
const SQLiteError SQLiteError::abortRollback{SQLITE_ABORT_ROLLBACK};
const SQLiteError SQLiteError::constraintCheck{SQLITE_CONSTRAINT_CHECK};
const SQLiteError SQLiteError::constraintCommithook{SQLITE_CONSTRAINT_COMMITHOOK};
const SQLiteError SQLiteError::constraintForeignkey{SQLITE_CONSTRAINT_FOREIGNKEY};
const SQLiteError SQLiteError::constraintFunction{SQLITE_CONSTRAINT_FUNCTION};
const SQLiteError SQLiteError::constraintNotnull{SQLITE_CONSTRAINT_NOTNULL};
const SQLiteError SQLiteError::constraintPrimarykey{SQLITE_CONSTRAINT_PRIMARYKEY};
const SQLiteError SQLiteError::constraintTrigger{SQLITE_CONSTRAINT_TRIGGER};
const SQLiteError SQLiteError::constraintUnique{SQLITE_CONSTRAINT_UNIQUE};
const SQLiteError SQLiteError::constraintVtab{SQLITE_CONSTRAINT_VTAB};
const SQLiteError SQLiteError::constraintRowid{SQLITE_CONSTRAINT_ROWID};
const SQLiteError SQLiteError::constraintPinned{SQLITE_CONSTRAINT_PINNED};
const SQLiteError SQLiteError::constraintDatatype{SQLITE_CONSTRAINT_DATATYPE};
const SQLiteError SQLiteError::noticeRecoverWal{SQLITE_NOTICE_RECOVER_WAL};
const SQLiteError SQLiteError::noticeRecoverRollback{SQLITE_NOTICE_RECOVER_ROLLBACK};
const SQLiteError SQLiteError::warningAutoindex{SQLITE_WARNING_AUTOINDEX};
const SQLiteError SQLiteError::authUser{SQLITE_AUTH_USER};
const SQLiteError SQLiteError::okLoadPermanently{SQLITE_OK_LOAD_PERMANENTLY};
const SQLiteError SQLiteError::okSymlink{SQLITE_OK_SYMLINK};

}  // namespace quoril::SQLite
