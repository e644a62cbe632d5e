#pragma once

#include "Platform/Error/Error.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace quoril::SQLite {

// A failure that SQLite reports: its result code, primary (0 to 255) or extended (the primary code in the
// low 8 bits). Equal and hashed by the code alone. The constants carry SQLite's codes under their names
// without the "SQLITE_" prefix, in lower camel case ("SQLITE_CONSTRAINT_UNIQUE" is constraintUnique): the
// library's own macros take the upper-case names.
class SQLiteError : public quoril::Error {
public:
    static constexpr const char* domain = "SQLiteError";

    // Accepts any value. The reason, when given, says what the system was doing; it is kept in the user
    // info under "reason" and never compared.
    explicit SQLiteError(std::int32_t rawValue, std::string reason = {});

    std::int32_t rawValue() const noexcept { return rawValue_; }
    // SQLite's own English text for the code.
    std::string description() const;

    // SQLITE_BUSY exactly; its extended forms do not count.
    bool isBusy() const noexcept { return rawValue_ == 5; }
    // SQLITE_ABORT, SQLITE_INTERRUPT or SQLITE_MISUSE exactly: what a closed, interrupted or suspended
    // database reports.
    bool isDatabaseClosed() const noexcept { return rawValue_ == 4 || rawValue_ == 9 || rawValue_ == 21; }
    // The primary code is SQLITE_ABORT or SQLITE_INTERRUPT, extended forms included.
    bool isInterrupt() const noexcept {
        const auto primary = rawValue_ & 0xFF;
        return primary == 4 || primary == 9;
    }

    // This error as a pattern: true when the error is an SQLiteError whose code equals this one, or whose
    // primary code (low 8 bits) equals this one. A primary constant so matches all its extended codes.
    bool matches(const std::exception& error) const noexcept;
    bool matches(const std::exception_ptr& error) const noexcept;

    friend bool operator==(const SQLiteError& left, const SQLiteError& right) noexcept {
        return left.rawValue_ == right.rawValue_;
    }

    static const SQLiteError ok;
    static const SQLiteError error;
    static const SQLiteError internal;
    static const SQLiteError perm;
    static const SQLiteError abort;
    static const SQLiteError busy;
    static const SQLiteError locked;
    static const SQLiteError nomem;
    static const SQLiteError readonly;
    static const SQLiteError interrupt;
    static const SQLiteError ioerr;
    static const SQLiteError corrupt;
    static const SQLiteError notfound;
    static const SQLiteError full;
    static const SQLiteError cantopen;
    static const SQLiteError protocol;
    static const SQLiteError empty;
    static const SQLiteError schema;
    static const SQLiteError toobig;
    static const SQLiteError constraint;
    static const SQLiteError mismatch;
    static const SQLiteError misuse;
    static const SQLiteError nolfs;
    static const SQLiteError auth;
    static const SQLiteError format;
    static const SQLiteError range;
    static const SQLiteError notadb;
    static const SQLiteError notice;
    static const SQLiteError warning;
    static const SQLiteError row;
    static const SQLiteError done;
    static const SQLiteError errorMissingCollseq;
    static const SQLiteError errorRetry;
    static const SQLiteError errorSnapshot;
    static const SQLiteError ioerrRead;
    static const SQLiteError ioerrShortRead;
    static const SQLiteError ioerrWrite;
    static const SQLiteError ioerrFsync;
    static const SQLiteError ioerrDirFsync;
    static const SQLiteError ioerrTruncate;
    static const SQLiteError ioerrFstat;
    static const SQLiteError ioerrUnlock;
    static const SQLiteError ioerrRdlock;
    static const SQLiteError ioerrDelete;
    static const SQLiteError ioerrBlocked;
    static const SQLiteError ioerrNomem;
    static const SQLiteError ioerrAccess;
    static const SQLiteError ioerrCheckreservedlock;
    static const SQLiteError ioerrLock;
    static const SQLiteError ioerrClose;
    static const SQLiteError ioerrDirClose;
    static const SQLiteError ioerrShmopen;
    static const SQLiteError ioerrShmsize;
    static const SQLiteError ioerrShmlock;
    static const SQLiteError ioerrShmmap;
    static const SQLiteError ioerrSeek;
    static const SQLiteError ioerrDeleteNoent;
    static const SQLiteError ioerrMmap;
    static const SQLiteError ioerrGettemppath;
    static const SQLiteError ioerrConvpath;
    static const SQLiteError ioerrVnode;
    static const SQLiteError ioerrAuth;
    static const SQLiteError ioerrBeginAtomic;
    static const SQLiteError ioerrCommitAtomic;
    static const SQLiteError ioerrRollbackAtomic;
    static const SQLiteError ioerrData;
    static const SQLiteError ioerrCorruptfs;
    static const SQLiteError lockedSharedcache;
    static const SQLiteError lockedVtab;
    static const SQLiteError busyRecovery;
    static const SQLiteError busySnapshot;
    static const SQLiteError busyTimeout;
    static const SQLiteError cantopenNotempdir;
    static const SQLiteError cantopenIsdir;
    static const SQLiteError cantopenFullpath;
    static const SQLiteError cantopenConvpath;
    static const SQLiteError cantopenDirtywal;
    static const SQLiteError cantopenSymlink;
    static const SQLiteError corruptVtab;
    static const SQLiteError corruptSequence;
    static const SQLiteError corruptIndex;
    static const SQLiteError readonlyRecovery;
    static const SQLiteError readonlyCantlock;
    static const SQLiteError readonlyRollback;
    static const SQLiteError readonlyDbmoved;
    static const SQLiteError readonlyCantinit;
    static const SQLiteError readonlyDirectory;
    static const SQLiteError abortRollback;
    static const SQLiteError constraintCheck;
    static const SQLiteError constraintCommithook;
    static const SQLiteError constraintForeignkey;
    static const SQLiteError constraintFunction;
    static const SQLiteError constraintNotnull;
    static const SQLiteError constraintPrimarykey;
    static const SQLiteError constraintTrigger;
    static const SQLiteError constraintUnique;
    static const SQLiteError constraintVtab;
    static const SQLiteError constraintRowid;
    static const SQLiteError constraintPinned;
    static const SQLiteError constraintDatatype;
    static const SQLiteError noticeRecoverWal;
    static const SQLiteError noticeRecoverRollback;
    static const SQLiteError warningAutoindex;
    static const SQLiteError authUser;
    static const SQLiteError okLoadPermanently;
    static const SQLiteError okSymlink;

private:
    std::int32_t rawValue_;
};

}  // namespace quoril::SQLite

template <>
struct std::hash<quoril::SQLite::SQLiteError> {
    std::size_t operator()(const quoril::SQLite::SQLiteError& error) const noexcept {
        return std::hash<std::int32_t>()(error.rawValue());
    }
};
