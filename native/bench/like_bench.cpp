// The patient list's search (its count and its first page) over 100,000 patients, run by
// SQLite's built-in LIKE and by the case-folding LIKE that every connection of the sql group
// uses, on the same file in the same run, the two taking turns. Prints the medians and the
// median of the runs' own ratios with the lowest and highest of them. Not pass/fail.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "groups/sql/case_folding_like.hpp"
#include "groups/sql/sqlite_handles.hpp"
#include "paired_rounds.hpp"

namespace {

using sanelo::groups::sql::DatabaseHandle;
using sanelo::groups::sql::StatementHandle;
using sanelo::bench::median;

constexpr int kPatients = 100000;
constexpr int kRuns = 15;

// The list's count and first page as the patient list sends them for a search, with the
// pattern "%" + trimmed search + "%" and a page of 20.
constexpr const char* kCondition =
    "first_name LIKE $1 OR last_name LIKE $1 OR (first_name || ' ' || last_name) LIKE $1 OR "
    "(last_name || ' ' || first_name) LIKE $1 OR personal_number LIKE $1 OR phone LIKE $1 OR city LIKE $1";
const std::string kCount = std::string("SELECT COUNT(*) as n FROM patients WHERE ") + kCondition;
const std::string kPage = std::string("SELECT * FROM patients WHERE ") + kCondition +
                          " ORDER BY updated_at DESC, created_at DESC LIMIT $2 OFFSET $3";

// What a receptionist types: ASCII and Albanian names in either case, a phone, nothing found.
const char* const kSearches[] = {"ana", "Krasniqi", "çela", "ËNDRIT", "+383 44 12", "zzz"};

void check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Opened as the sql group opens its connections.
DatabaseHandle openFile(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    DatabaseHandle db(raw);
    check(opened, db.get());
    return db;
}

// The patients table and indexes of the clinic database, filled with names as the clinic's
// are: about half of them hold a letter outside ASCII.
void fill(sqlite3* db) {
    const char* setup = R"(
        CREATE TABLE patients (id INTEGER PRIMARY KEY AUTOINCREMENT, first_name TEXT NOT NULL,
          last_name TEXT NOT NULL, personal_number TEXT NOT NULL UNIQUE, date_of_birth TEXT NOT NULL,
          gender TEXT NOT NULL, email TEXT, phone TEXT NOT NULL, city TEXT NOT NULL, blood_type TEXT,
          allergies TEXT, medical_history TEXT, created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
          updated_at DATETIME DEFAULT CURRENT_TIMESTAMP, sync_id TEXT, device_id TEXT,
          needs_sync INTEGER DEFAULT 1, synced_at DATETIME);
        CREATE INDEX idx_patients_last_name ON patients(last_name);
        CREATE INDEX idx_patients_first_name ON patients(first_name);
        CREATE INDEX idx_patients_personal_number ON patients(personal_number);
        CREATE INDEX idx_patients_phone ON patients(phone);
        CREATE INDEX idx_patients_city ON patients(city);
        CREATE TEMP TABLE first_names(i INTEGER PRIMARY KEY, v TEXT);
        CREATE TEMP TABLE last_names(i INTEGER PRIMARY KEY, v TEXT);
        CREATE TEMP TABLE cities(i INTEGER PRIMARY KEY, v TEXT);
        INSERT INTO first_names(v) VALUES ('Ana'), ('Arbën'), ('Besnik'), ('Blerta'), ('Çlirim'), ('Drita'),
          ('Ëndrit'), ('Fitore'), ('Gëzim'), ('Jetë'), ('Lulzim'), ('Mërgim'), ('Shpëtim'), ('Vjosë'),
          ('Arta'), ('Đorđe'), ('Valon'), ('Zana');
        INSERT INTO last_names(v) VALUES ('Krasniqi'), ('Gashi'), ('Berisha'), ('Hoxha'), ('Çela'), ('Shala'),
          ('Morina'), ('Bytyçi'), ('Kelmendi'), ('Dërmaku'), ('Šćepanović'), ('Rexhepi'), ('Zeqiri'), ('Ahmeti');
        INSERT INTO cities(v) VALUES ('Prishtinë'), ('Gjakovë'), ('Pejë'), ('Ferizaj'), ('Prizren'), ('Mitrovicë');
        WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)
        INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city,
                              created_at, updated_at, sync_id, device_id)
          SELECT (SELECT v FROM first_names WHERE i = 1 + x % 18), (SELECT v FROM last_names WHERE i = 1 + (x / 18) % 14),
                 printf('%010d', x * 7919 % 1000000007), '1980-01-01', 'M', printf('+383 44 %06d', x * 104729 % 1000000),
                 (SELECT v FROM cities WHERE i = 1 + x % 6),
                 datetime('2024-01-01', '+' || x || ' minutes'), datetime('2024-01-01', '+' || (x * 37 % 100000) || ' minutes'),
                 lower(hex(randomblob(16))), 'bench'
          FROM c;
    )";
    check(sqlite3_exec(db, setup, nullptr, nullptr, nullptr), db);
}

struct Prepared {
    StatementHandle count;
    StatementHandle page;
};

Prepared prepare(sqlite3* db) {
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* page = nullptr;
    check(sqlite3_prepare_v2(db, kCount.c_str(), -1, &count, nullptr), db);
    check(sqlite3_prepare_v2(db, kPage.c_str(), -1, &page, nullptr), db);
    return {StatementHandle(count), StatementHandle(page)};
}

struct Answer {
    long long count = 0;
    std::vector<long long> pageIds;
    double ms = 0;
};

// Runs the count and the page for one search, reading every column of the page's rows.
Answer run(sqlite3* db, Prepared& statements, const std::string& pattern) {
    Answer answer;
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* count = statements.count.get();
    sqlite3_reset(count);
    sqlite3_bind_text(count, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(count), db);
    answer.count = sqlite3_column_int64(count, 0);
    sqlite3_stmt* page = statements.page.get();
    sqlite3_reset(page);
    sqlite3_bind_text(page, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(page, 2, 20);
    sqlite3_bind_double(page, 3, 0);
    int stepped;
    while ((stepped = sqlite3_step(page)) == SQLITE_ROW) {
        answer.pageIds.push_back(sqlite3_column_int64(page, 0));
        for (int column = 1; column < sqlite3_column_count(page); ++column) sqlite3_column_text(page, column);
    }
    check(stepped, db);
    answer.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return answer;
}

}  // namespace

int main() {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const auto folder = base / ("sanelo-like-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "patients.db";
    {
        DatabaseHandle builtIn = openFile(file);
        fill(builtIn.get());
        DatabaseHandle folding = openFile(file);
        if (sanelo::groups::sql::registerCaseFoldingLike(folding.get()) != SQLITE_OK) return 1;
        Prepared builtInStatements = prepare(builtIn.get());
        Prepared foldingStatements = prepare(folding.get());

        std::printf("%d patients in %s\ncount: %s\npage:  %s   [pattern, 20, 0]\n\n", kPatients, file.c_str(),
                    kCount.c_str(), kPage.c_str());
        std::printf("%-12s %9s %9s %12s %12s %7s\n", "search", "built-in", "folding", "built-in ms", "folding ms",
                    "ratio");
        // Per run, the searches together.
        std::vector<double> allBuiltIn(kRuns, 0.0), allFolding(kRuns, 0.0);
        for (const char* search : kSearches) {
            const std::string pattern = std::string("%") + search + "%";
            std::vector<double> builtInMs, foldingMs;
            Answer builtInAnswer, foldingAnswer;
            for (int runIndex = 0; runIndex < kRuns + 1; ++runIndex) {  // the first run of each only warms up
                // The order turns each run, so that neither always meets the other's leftovers.
                if (runIndex % 2) {
                    foldingAnswer = run(folding.get(), foldingStatements, pattern);
                    builtInAnswer = run(builtIn.get(), builtInStatements, pattern);
                } else {
                    builtInAnswer = run(builtIn.get(), builtInStatements, pattern);
                    foldingAnswer = run(folding.get(), foldingStatements, pattern);
                }
                if (runIndex == 0) continue;
                builtInMs.push_back(builtInAnswer.ms);
                foldingMs.push_back(foldingAnswer.ms);
                allBuiltIn[runIndex - 1] += builtInAnswer.ms;
                allFolding[runIndex - 1] += foldingAnswer.ms;
            }
            const auto ratio = sanelo::bench::pairedRatio(foldingMs, builtInMs);
            std::printf("%-12s %9lld %9lld %12.2f %12.2f %6.2fx (%.2f-%.2f)\n", search, builtInAnswer.count,
                        foldingAnswer.count, median(builtInMs), median(foldingMs), ratio.median, ratio.low, ratio.high);
        }
        const auto allRatio = sanelo::bench::pairedRatio(allFolding, allBuiltIn);
        std::printf("%-12s %9s %9s %12.2f %12.2f %6.2fx (%.2f-%.2f)  (medians of %d runs; ratio: the median of the "
                    "runs' own, lowest-highest; counts are the patients found)\n",
                    "all", "", "", median(allBuiltIn), median(allFolding), allRatio.median, allRatio.low, allRatio.high,
                    kRuns);
    }
    std::filesystem::remove_all(folder);
}
