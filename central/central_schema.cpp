// The central tables, their migrations and the schema version row.
#include "central/central_schema.h"

#include <array>
#include <string>

namespace korvalin {
namespace {

// Brings a PostgreSQL database up to the schema this program knows, or tells whether it is there
// already. The text at index n takes the schema from version n to n + 1, so the texts' order is
// the order they run in and their number is the newest version. InitCentral runs those a server
// lacks in one transaction, which also writes the number in korvalin_schema, so tables and number
// change together or not at all. CheckCentralSchema reads the same facts and changes nothing. Both
// answer with an empty or false result on failure, the reason in the caller's CentralFault.
constexpr std::array<std::string_view, 5> kMigrations = {
    // 0 -> 1: one row per job of every station, named by its job id. Times are UTC instants;
    // slot is filled by stations that know their devices' slots.
    R"(CREATE TABLE korvalin_jobs (
        job_id          uuid PRIMARY KEY,
        local_id        bigint NOT NULL,
        started_at      timestamptz NOT NULL,
        station         text NOT NULL,
        program_version text NOT NULL,
        source          text NOT NULL,
        serial          text NOT NULL,
        device_firmware text NOT NULL,
        boot_loader     text NOT NULL,
        part_id         bigint NOT NULL,
        sector_map      text NOT NULL,
        image_label     text NOT NULL,
        image_date      text NOT NULL,
        image_length    bigint NOT NULL,
        image_checksum  integer NOT NULL,
        payload_sha256  text NOT NULL,
        operator        text NOT NULL DEFAULT '',
        lot             text NOT NULL DEFAULT '',
        slot            text,
        finished_at     timestamptz,
        result          text,
        last_status     integer,
        message         text,
        blocks_written  bigint,
        retries         bigint,
        seconds         double precision,
        uploaded_at     timestamptz NOT NULL DEFAULT now()
    );
    CREATE INDEX korvalin_jobs_serial ON korvalin_jobs (serial, started_at);
    CREATE INDEX korvalin_jobs_started_at ON korvalin_jobs (started_at);
    CREATE INDEX korvalin_jobs_station ON korvalin_jobs (station, started_at);
    CREATE INDEX korvalin_jobs_image ON korvalin_jobs (image_label))",
    // 1 -> 2: the slot's name as the station's operator sees it; NULL in the rows held before.
    R"(ALTER TABLE korvalin_jobs ADD COLUMN slot_name text)",
    // 2 -> 3: each station's state, one row per station, written by the station's own login
    // (row security: a login changes only the rows it wrote); and a bell on the channel
    // korvalin_line after each committed job and each change of a station, for korvalin-line.
    // A job's bell rings after its row is inserted, so a job uploaded twice rings once.
    R"(CREATE TABLE korvalin_stations (
        station         text PRIMARY KEY,
        host            text NOT NULL,
        image_label     text NOT NULL DEFAULT '',
        image_digest    text NOT NULL DEFAULT '',
        armed           boolean NOT NULL DEFAULT false,
        operator        text NOT NULL DEFAULT '',
        lot             text NOT NULL DEFAULT '',
        program_version text NOT NULL DEFAULT '',
        slots           jsonb NOT NULL DEFAULT '[]',
        updated_at      timestamptz NOT NULL DEFAULT now(),
        written_by      name NOT NULL DEFAULT current_user
    );
    ALTER TABLE korvalin_stations ENABLE ROW LEVEL SECURITY;
    CREATE POLICY korvalin_stations_read ON korvalin_stations FOR SELECT USING (true);
    CREATE POLICY korvalin_stations_add ON korvalin_stations FOR INSERT
        WITH CHECK (written_by = current_user);
    CREATE POLICY korvalin_stations_own ON korvalin_stations FOR UPDATE
        USING (written_by = current_user) WITH CHECK (written_by = current_user);
    CREATE FUNCTION korvalin_ring() RETURNS trigger LANGUAGE plpgsql AS $ring$
    BEGIN
        PERFORM pg_notify('korvalin_line', TG_ARGV[0]);
        RETURN NULL;
    END $ring$;
    CREATE TRIGGER korvalin_jobs_ring AFTER INSERT ON korvalin_jobs
        FOR EACH ROW EXECUTE FUNCTION korvalin_ring('job');
    CREATE TRIGGER korvalin_stations_ring_new AFTER INSERT ON korvalin_stations
        FOR EACH ROW EXECUTE FUNCTION korvalin_ring('station');
    -- A heartbeat with nothing changed rings only when the station had fallen silent.
    CREATE TRIGGER korvalin_stations_ring AFTER UPDATE ON korvalin_stations FOR EACH ROW
        WHEN ((OLD.host, OLD.image_label, OLD.image_digest, OLD.armed, OLD.operator, OLD.lot,
               OLD.program_version, OLD.slots)
              IS DISTINCT FROM (NEW.host, NEW.image_label, NEW.image_digest, NEW.armed,
                                NEW.operator, NEW.lot, NEW.program_version, NEW.slots)
              OR NEW.updated_at - OLD.updated_at > interval '10 seconds')
        EXECUTE FUNCTION korvalin_ring('station');
    -- The line's pages read a period's jobs by these columns alone: from the index, without
    -- the rows. A device is found by its serial without leading zeros as well.
    CREATE INDEX korvalin_jobs_period ON korvalin_jobs (started_at) INCLUDE (station, slot_name,
        slot, serial, result, lot, image_label, job_id);
    CREATE INDEX korvalin_jobs_serial_digits ON korvalin_jobs (ltrim(serial, '0')))",
    // 3 -> 4: what the yields need without grouping a period's jobs by serial. Each written or
    // failed job has a row naming the start of the same serial's job before and after it in the
    // same slot, station and line (by start, then job id): a job is its serial's first in a
    // period when the one before started before the period, its last when the one after starts
    // after it. Kept by the database on each inserted job (a job uploaded twice is inserted
    // once), under the table owner's rights, so that a station's role needs none on it; the
    // roles that may read the jobs may read it. Partial indexes find a period's failures and
    // stopped jobs without the other rows.
    R"(CREATE TABLE korvalin_yield_links (
        job_id       uuid PRIMARY KEY,
        started_at   timestamptz NOT NULL,
        station      text NOT NULL,
        slot         text NOT NULL,
        serial       text NOT NULL,
        written      boolean NOT NULL,
        slot_prev    timestamptz,
        slot_next    timestamptz,
        station_prev timestamptz,
        station_next timestamptz,
        line_prev    timestamptz,
        line_next    timestamptz
    );
    CREATE INDEX korvalin_yield_links_serial ON korvalin_yield_links (serial, started_at, job_id);
    CREATE INDEX korvalin_yield_links_period ON korvalin_yield_links (started_at);
    CREATE INDEX korvalin_jobs_failed ON korvalin_jobs (started_at) WHERE result = 'failed';
    CREATE INDEX korvalin_jobs_stopped ON korvalin_jobs (started_at) WHERE result = 'interrupted';
    -- The links of one serial's jobs, or of every job (NULL), made anew from the jobs held:
    -- by init-central, after a bulk load made without the trigger, and after an administrator
    -- changed or deleted jobs. Rows go in by time, as the trigger adds them, so that a period's
    -- rows lie together.
    CREATE FUNCTION korvalin_link_jobs(only_serial text) RETURNS void LANGUAGE plpgsql
        SET search_path FROM CURRENT AS $relink$
    BEGIN
        IF only_serial IS NULL THEN
            TRUNCATE korvalin_yield_links;
        ELSE
            DELETE FROM korvalin_yield_links WHERE serial = only_serial;
        END IF;
        EXECUTE $made$INSERT INTO korvalin_yield_links
            SELECT job_id, started_at, station, slot, serial, written,
                   lag(started_at) OVER in_slot, lead(started_at) OVER in_slot,
                   lag(started_at) OVER in_station, lead(started_at) OVER in_station,
                   lag(started_at) OVER in_line, lead(started_at) OVER in_line
            FROM (SELECT job_id, started_at, station,
                         coalesce(nullif(slot_name, ''), slot, '') AS slot, serial,
                         result = 'written' AS written
                  FROM korvalin_jobs WHERE result IN ('written', 'failed')$made$ ||
            CASE WHEN only_serial IS NULL THEN ''
                 ELSE ' AND serial = ' || quote_literal(only_serial) END ||
            $made$) j
            WINDOW in_slot AS (PARTITION BY serial, station, slot ORDER BY started_at, job_id),
                   in_station AS (PARTITION BY serial, station ORDER BY started_at, job_id),
                   in_line AS (PARTITION BY serial ORDER BY started_at, job_id)
            ORDER BY started_at, job_id$made$;
    END $relink$;
    REVOKE EXECUTE ON FUNCTION korvalin_link_jobs(text) FROM PUBLIC;
    SELECT korvalin_link_jobs(NULL);
    -- A new job's row and its neighbours' links, at each of the three levels. Uploads link
    -- their jobs one transaction after another (a lock held until the commit), so that two
    -- stations' jobs of one serial see each other, and no two uploads wait on each other.
    CREATE FUNCTION korvalin_link_job() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
        SET search_path FROM CURRENT AS $link$
    DECLARE
        job_slot text := coalesce(nullif(NEW.slot_name, ''), NEW.slot, '');
        prev_at timestamptz[] := ARRAY[NULL, NULL, NULL];
        next_at timestamptz[] := ARRAY[NULL, NULL, NULL];
        neighbour record;
    BEGIN
        IF NEW.result IS NULL OR NEW.result NOT IN ('written', 'failed') THEN
            RETURN NULL;
        END IF;
        PERFORM pg_advisory_xact_lock(738202217);
        -- Level 1: the same slot of the same station; 2: the same station; 3: the line.
        FOR level IN 1..3 LOOP
            SELECT started_at, job_id INTO neighbour FROM korvalin_yield_links
            WHERE serial = NEW.serial AND (level = 3 OR station = NEW.station)
                  AND (level > 1 OR slot = job_slot)
                  AND (started_at, job_id) < (NEW.started_at, NEW.job_id)
            ORDER BY started_at DESC, job_id DESC LIMIT 1;
            IF FOUND THEN
                prev_at[level] := neighbour.started_at;
                UPDATE korvalin_yield_links SET
                    slot_next = CASE WHEN level = 1 THEN NEW.started_at ELSE slot_next END,
                    station_next = CASE WHEN level = 2 THEN NEW.started_at ELSE station_next END,
                    line_next = CASE WHEN level = 3 THEN NEW.started_at ELSE line_next END
                WHERE job_id = neighbour.job_id;
            END IF;
            SELECT started_at, job_id INTO neighbour FROM korvalin_yield_links
            WHERE serial = NEW.serial AND (level = 3 OR station = NEW.station)
                  AND (level > 1 OR slot = job_slot)
                  AND (started_at, job_id) > (NEW.started_at, NEW.job_id)
            ORDER BY started_at, job_id LIMIT 1;
            IF FOUND THEN
                next_at[level] := neighbour.started_at;
                UPDATE korvalin_yield_links SET
                    slot_prev = CASE WHEN level = 1 THEN NEW.started_at ELSE slot_prev END,
                    station_prev = CASE WHEN level = 2 THEN NEW.started_at ELSE station_prev END,
                    line_prev = CASE WHEN level = 3 THEN NEW.started_at ELSE line_prev END
                WHERE job_id = neighbour.job_id;
            END IF;
        END LOOP;
        INSERT INTO korvalin_yield_links VALUES (NEW.job_id, NEW.started_at, NEW.station,
            job_slot, NEW.serial, NEW.result = 'written', prev_at[1], next_at[1], prev_at[2],
            next_at[2], prev_at[3], next_at[3]);
        RETURN NULL;
    END $link$;
    CREATE TRIGGER korvalin_jobs_link AFTER INSERT ON korvalin_jobs
        FOR EACH ROW EXECUTE FUNCTION korvalin_link_job();
    -- Jobs are not changed nor deleted but by an administrator: their serials are linked anew.
    CREATE FUNCTION korvalin_relink_changed() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
        SET search_path FROM CURRENT AS $changed$
    DECLARE
        changed_serial text;
    BEGIN
        PERFORM pg_advisory_xact_lock(738202217);
        IF TG_OP = 'TRUNCATE' THEN
            TRUNCATE korvalin_yield_links;
        ELSIF TG_OP = 'DELETE' THEN
            FOR changed_serial IN SELECT DISTINCT serial FROM gone LOOP
                PERFORM korvalin_link_jobs(changed_serial);
            END LOOP;
        ELSE
            FOR changed_serial IN SELECT serial FROM gone UNION SELECT serial FROM made LOOP
                PERFORM korvalin_link_jobs(changed_serial);
            END LOOP;
        END IF;
        RETURN NULL;
    END $changed$;
    CREATE TRIGGER korvalin_jobs_relink_deleted AFTER DELETE ON korvalin_jobs
        REFERENCING OLD TABLE AS gone
        FOR EACH STATEMENT EXECUTE FUNCTION korvalin_relink_changed();
    CREATE TRIGGER korvalin_jobs_relink_updated AFTER UPDATE ON korvalin_jobs
        REFERENCING OLD TABLE AS gone NEW TABLE AS made
        FOR EACH STATEMENT EXECUTE FUNCTION korvalin_relink_changed();
    CREATE TRIGGER korvalin_jobs_unlink_all AFTER TRUNCATE ON korvalin_jobs
        FOR EACH STATEMENT EXECUTE FUNCTION korvalin_relink_changed();
    DO $grant$
    DECLARE
        reader record;
    BEGIN
        FOR reader IN SELECT DISTINCT a.grantee FROM pg_class c, aclexplode(c.relacl) a
                      WHERE c.oid = 'korvalin_jobs'::regclass AND a.privilege_type = 'SELECT'
                            AND a.grantee <> c.relowner LOOP
            EXECUTE 'GRANT SELECT ON korvalin_yield_links TO ' ||
                CASE WHEN reader.grantee = 0 THEN 'PUBLIC'
                     ELSE quote_ident(pg_get_userbyid(reader.grantee)) END;
        END LOOP;
    END $grant$)",
    // 4 -> 5: the yields' counts kept by the half hour, so that a long period is read from a few
    // rows per half hour and only its edges job by job. A serial whose written and failed jobs
    // all lie in one UTC half hour is counted there, once per scope: its slot, station or line,
    // each alone or within its lot, its image or both (korvalin_yield_counts: how many such
    // serials, how many of them their first job wrote, how many their last). Its figures are the
    // same for every period that holds that whole half hour. A serial with jobs in more than one
    // half hour is "spread": the page counts its jobs one by one, as it does the jobs of the half
    // hours a period's edges cut. Half hours, not hours: the hours and days of zones offset by
    // half an hour from UTC are made of them too. korvalin_yield_jobs holds each written or
    // failed job with what the counts need. Kept by the database: each inserted job counts its
    // serial again (under the table owner's rights, uploads one transaction after another); a
    // serial's jobs that an administrator changes or deletes are counted again; a truncate
    // empties both. The links of version 4 are no longer read and go.
    R"(DROP TRIGGER korvalin_jobs_link ON korvalin_jobs;
    DROP TRIGGER korvalin_jobs_relink_deleted ON korvalin_jobs;
    DROP TRIGGER korvalin_jobs_relink_updated ON korvalin_jobs;
    DROP TRIGGER korvalin_jobs_unlink_all ON korvalin_jobs;
    DROP FUNCTION korvalin_link_job(), korvalin_relink_changed(), korvalin_link_jobs(text);
    DROP TABLE korvalin_yield_links;
    -- The UTC half hour an instant falls in.
    CREATE FUNCTION korvalin_half_hour(instant timestamptz) RETURNS timestamptz LANGUAGE sql
        IMMUTABLE AS $half$
        SELECT (date_trunc('hour', instant AT TIME ZONE 'UTC')
                + CASE WHEN extract(minute FROM instant AT TIME ZONE 'UTC') >= 30
                       THEN interval '30 minutes' ELSE interval '0' END) AT TIME ZONE 'UTC'
    $half$;
    CREATE TABLE korvalin_yield_jobs (
        job_id     uuid PRIMARY KEY,
        started_at timestamptz NOT NULL,
        half_hour  timestamptz NOT NULL,
        serial     text NOT NULL,
        station    text NOT NULL,
        slot       text NOT NULL,
        lot        text NOT NULL,
        image      text NOT NULL,
        written    boolean NOT NULL,
        spread     boolean NOT NULL
    );
    CREATE INDEX korvalin_yield_jobs_serial ON korvalin_yield_jobs (serial);
    CREATE INDEX korvalin_yield_jobs_period ON korvalin_yield_jobs (started_at);
    CREATE INDEX korvalin_yield_jobs_spread ON korvalin_yield_jobs (started_at) WHERE spread;
    -- scope: which of station, slot, lot and image the row is counted by, as the bits of
    -- GROUPING(station, slot, lot, image) (a bit set: not by that one, its column empty). A
    -- period's rows are read from the key's index alone.
    CREATE TABLE korvalin_yield_counts (
        scope    smallint NOT NULL,
        half_hour timestamptz NOT NULL,
        station  text NOT NULL,
        slot     text NOT NULL,
        lot      text NOT NULL,
        image    text NOT NULL,
        serials  integer NOT NULL,
        first_ok integer NOT NULL,
        last_ok  integer NOT NULL,
        PRIMARY KEY (scope, half_hour, station, slot, lot, image)
            INCLUDE (serials, first_ok, last_ok)
    );
    -- A period's failures by reason and its stopped jobs, with what the filters ask, are read
    -- from these indexes alone.
    DROP INDEX korvalin_jobs_failed, korvalin_jobs_stopped;
    CREATE INDEX korvalin_jobs_failed ON korvalin_jobs (started_at)
        INCLUDE (message, station, lot, image_label, serial) WHERE result = 'failed';
    CREATE INDEX korvalin_jobs_stopped ON korvalin_jobs (started_at)
        INCLUDE (station, lot, image_label, serial) WHERE result = 'interrupted';
    -- The counts of the serials in one half hour among the jobs chosen (a condition on
    -- korvalin_yield_jobs), by half hour and scope. A serial's first and last job as the pages
    -- compute them from the jobs: by start.
    CREATE FUNCTION korvalin_half_hour_counts(chosen text) RETURNS TABLE (scope smallint,
        half_hour timestamptz, station text, slot text, lot text, image text, serials integer,
        first_ok integer, last_ok integer) LANGUAGE plpgsql STABLE
        SET search_path FROM CURRENT AS $counts$
    BEGIN
        RETURN QUERY EXECUTE $query$
            SELECT s.scope::smallint, s.half_hour, coalesce(s.station, ''), coalesce(s.slot, ''),
                   coalesce(s.lot, ''), coalesce(s.image, ''), count(*)::integer,
                   (count(*) FILTER (WHERE s.first_ok))::integer,
                   (count(*) FILTER (WHERE s.last_ok))::integer
            FROM (SELECT half_hour, GROUPING(station, slot, lot, image) AS scope, station, slot,
                         lot, image,
                         min(started_at) FILTER (WHERE written) = min(started_at) AS first_ok,
                         max(started_at) FILTER (WHERE written) = max(started_at) AS last_ok
                  FROM korvalin_yield_jobs WHERE NOT spread AND ($query$ || chosen || $query$)
                  GROUP BY half_hour, serial, GROUPING SETS ((station, slot, lot, image),
                      (station, slot, lot), (station, slot, image), (station, slot),
                      (station, lot, image), (station, lot), (station, image), (station),
                      (lot, image), (lot), (image), ())) s
            GROUP BY 1, 2, 3, 4, 5, 6$query$;
    END $counts$;
    -- Adds the chosen jobs' counts to the table's, times -1 to take them off; a row left with
    -- no serial goes.
    CREATE FUNCTION korvalin_add_counts(chosen text, times integer) RETURNS void
        LANGUAGE plpgsql SET search_path FROM CURRENT AS $add$
    DECLARE
        c record;
        left_over integer;
    BEGIN
        FOR c IN SELECT * FROM korvalin_half_hour_counts(chosen) LOOP
            INSERT INTO korvalin_yield_counts AS h VALUES (c.scope, c.half_hour, c.station, c.slot,
                c.lot, c.image, times * c.serials, times * c.first_ok, times * c.last_ok)
            ON CONFLICT (scope, half_hour, station, slot, lot, image) DO UPDATE SET
                serials = h.serials + excluded.serials,
                first_ok = h.first_ok + excluded.first_ok, last_ok = h.last_ok + excluded.last_ok
            RETURNING h.serials INTO left_over;
            IF left_over = 0 THEN
                DELETE FROM korvalin_yield_counts h WHERE (h.scope, h.half_hour, h.station, h.slot,
                    h.lot, h.image) = (c.scope, c.half_hour, c.station, c.slot, c.lot, c.image);
            END IF;
        END LOOP;
    END $add$;
    -- One serial's jobs taken out of the counts.
    CREATE FUNCTION korvalin_uncount_jobs(only_serial text) RETURNS void LANGUAGE plpgsql
        SET search_path FROM CURRENT AS $uncount$
    BEGIN
        PERFORM korvalin_add_counts(format('serial = %L', only_serial), -1);
        DELETE FROM korvalin_yield_jobs WHERE serial = only_serial;
    END $uncount$;
    -- One serial's jobs, or every job (NULL), counted anew from the jobs held: by init-central,
    -- after a bulk load made without the trigger, after each inserted job and after an
    -- administrator changed or deleted jobs. Rows go in by time, so that a period's rows lie
    -- together.
    CREATE FUNCTION korvalin_count_jobs(only_serial text) RETURNS void LANGUAGE plpgsql
        SET search_path FROM CURRENT AS $recount$
    DECLARE
        chosen text := CASE WHEN only_serial IS NULL THEN 'true'
                            ELSE format('serial = %L', only_serial) END;
    BEGIN
        IF only_serial IS NULL THEN
            TRUNCATE korvalin_yield_jobs, korvalin_yield_counts;
        ELSE
            PERFORM korvalin_uncount_jobs(only_serial);
        END IF;
        EXECUTE $made$INSERT INTO korvalin_yield_jobs
            SELECT job_id, started_at, half_hour, serial, station, slot, lot, image, written,
                   min(half_hour) OVER by_serial <> max(half_hour) OVER by_serial
            FROM (SELECT job_id, started_at,
                         korvalin_half_hour(started_at) AS half_hour,
                         serial, station, coalesce(nullif(slot_name, ''), slot, '') AS slot,
                         lot, image_label AS image, result = 'written' AS written
                  FROM korvalin_jobs
                  WHERE result IN ('written', 'failed') AND ($made$ || chosen || $made$)) j
            WINDOW by_serial AS (PARTITION BY serial)
            ORDER BY started_at, job_id$made$;
        IF only_serial IS NULL THEN
            INSERT INTO korvalin_yield_counts SELECT * FROM korvalin_half_hour_counts('true');
        ELSE
            PERFORM korvalin_add_counts(chosen, 1);
        END IF;
    END $recount$;
    REVOKE EXECUTE ON FUNCTION korvalin_half_hour_counts(text), korvalin_add_counts(text, integer),
        korvalin_uncount_jobs(text), korvalin_count_jobs(text) FROM PUBLIC;
    SELECT korvalin_count_jobs(NULL);
    -- A new written or failed job counts its serial again. Uploads do so one transaction after
    -- another (a lock held until the commit), so that two stations' jobs of one serial see
    -- each other, and no two uploads wait on each other.
    CREATE FUNCTION korvalin_count_job() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
        SET search_path FROM CURRENT AS $count$
    BEGIN
        IF NEW.result IS NULL OR NEW.result NOT IN ('written', 'failed') THEN
            RETURN NULL;
        END IF;
        PERFORM pg_advisory_xact_lock(738202217);
        -- A serial spread over half hours stays so, and has no counts: only its job's row goes in
        -- (unless counting a job before it in the same statement put it in already).
        IF EXISTS (SELECT FROM korvalin_yield_jobs WHERE serial = NEW.serial AND spread) THEN
            INSERT INTO korvalin_yield_jobs VALUES (NEW.job_id, NEW.started_at,
                korvalin_half_hour(NEW.started_at), NEW.serial, NEW.station, coalesce(nullif(NEW.slot_name, ''), NEW.slot, ''), NEW.lot,
                NEW.image_label, NEW.result = 'written', true)
            ON CONFLICT (job_id) DO NOTHING;
        ELSE
            PERFORM korvalin_count_jobs(NEW.serial);
        END IF;
        RETURN NULL;
    END $count$;
    CREATE TRIGGER korvalin_jobs_count AFTER INSERT ON korvalin_jobs
        FOR EACH ROW EXECUTE FUNCTION korvalin_count_job();
    -- Jobs are not changed nor deleted but by an administrator: their serials are counted anew,
    -- all taken out before any goes back (a job may have moved from one to another).
    CREATE FUNCTION korvalin_recount_changed() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
        SET search_path FROM CURRENT AS $changed$
    DECLARE
        changed_serial text;
    BEGIN
        PERFORM pg_advisory_xact_lock(738202217);
        IF TG_OP = 'TRUNCATE' THEN
            TRUNCATE korvalin_yield_jobs, korvalin_yield_counts;
        ELSIF TG_OP = 'DELETE' THEN
            FOR changed_serial IN SELECT DISTINCT serial FROM gone LOOP
                PERFORM korvalin_count_jobs(changed_serial);
            END LOOP;
        ELSE
            FOR changed_serial IN SELECT serial FROM gone UNION SELECT serial FROM made LOOP
                PERFORM korvalin_uncount_jobs(changed_serial);
            END LOOP;
            FOR changed_serial IN SELECT serial FROM gone UNION SELECT serial FROM made LOOP
                PERFORM korvalin_count_jobs(changed_serial);
            END LOOP;
        END IF;
        RETURN NULL;
    END $changed$;
    CREATE TRIGGER korvalin_jobs_recount_deleted AFTER DELETE ON korvalin_jobs
        REFERENCING OLD TABLE AS gone
        FOR EACH STATEMENT EXECUTE FUNCTION korvalin_recount_changed();
    CREATE TRIGGER korvalin_jobs_recount_updated AFTER UPDATE ON korvalin_jobs
        REFERENCING OLD TABLE AS gone NEW TABLE AS made
        FOR EACH STATEMENT EXECUTE FUNCTION korvalin_recount_changed();
    CREATE TRIGGER korvalin_jobs_uncount_all AFTER TRUNCATE ON korvalin_jobs
        FOR EACH STATEMENT EXECUTE FUNCTION korvalin_recount_changed();
    DO $grant$
    DECLARE
        reader record;
    BEGIN
        FOR reader IN SELECT DISTINCT a.grantee FROM pg_class c, aclexplode(c.relacl) a
                      WHERE c.oid = 'korvalin_jobs'::regclass AND a.privilege_type = 'SELECT'
                            AND a.grantee <> c.relowner LOOP
            EXECUTE 'GRANT SELECT ON korvalin_yield_jobs, korvalin_yield_counts TO ' ||
                CASE WHEN reader.grantee = 0 THEN 'PUBLIC'
                     ELSE quote_ident(pg_get_userbyid(reader.grantee)) END;
        END LOOP;
    END $grant$)",
};

// Any number held by every station's program: the lock that makes migrations run one at a time.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(738202216)";

// The table can hold one row at most: the CHECK turns away false, the primary key turns away a
// second true, and NULL cannot be a key. The reads and the update of the version therefore need no
// WHERE. IF NOT EXISTS lets the statement run on every call of InitCentral, on a new server and on
// one set up long ago.
constexpr const char* kVersionTable =
    "CREATE TABLE IF NOT EXISTS korvalin_schema (only_row boolean PRIMARY KEY DEFAULT true "
    "CHECK (only_row), version integer NOT NULL)";
// Names no only_row, so the default true applies and a row already there conflicts on the key. DO
// NOTHING then keeps that row's version: a server at version 3 stays at 3, and only a table just
// made, or one emptied, starts from 0.
constexpr const char* kVersionRow =
    "INSERT INTO korvalin_schema (version) VALUES (0) ON CONFLICT DO NOTHING";
// The statement is an error when korvalin_schema does not exist, so whoever runs it must first
// know the table is there: Migrate creates it, CheckCentralSchema looks for it.
constexpr const char* kReadVersion = "SELECT version FROM korvalin_schema";
// Which of our tables the server has, by the names our statements use (the search path's).
constexpr const char* kTablesPresent =
    "SELECT to_regclass('korvalin_schema') IS NOT NULL, to_regclass('korvalin_jobs') IS NOT NULL";

// Two separate answers, because the mix of them decides what the database is. Neither table:
// nothing set up yet. Both: a database to bring up to date or to use. The jobs table without the
// version table: a table of the same name that these migrations did not record, which both
// InitCentral and CheckCentralSchema report as NotOurs.
struct TablesPresent {
    bool Schema = false;
    bool Jobs = false;
};

// An empty result means the question could not be asked, with the fault set; it does not mean that
// the tables are missing, which is a filled result with false in it. Callers must keep the two
// apart, since a lost connection taken for an empty database would lead to the wrong fault.
std::optional<TablesPresent> ReadTablesPresent(CentralConnection& connection, CentralFault* fault) {
    const PgResult result = connection.Run(kTablesPresent, {}, fault);
    if (!result) {
        return std::nullopt;
    }
    // The query selects two expressions and no table, so a successful run gives exactly one row of
    // two values; this is why at(0) is used without looking at the row count first.
    const auto rows = CentralConnection::Rows(result);
    // PostgreSQL sends a boolean in text form as t or f. For a server with a version table and no
    // jobs table the row is t, f and the result is Schema true, Jobs false. The order of the
    // values here must stay that of the expressions in kTablesPresent and of the struct's fields,
    // as nothing but position ties them together.
    return TablesPresent{rows.at(0).at(0) == "t", rows.at(0).at(1) == "t"};
}

// The version the server's korvalin_schema holds; 0 when it holds none.
std::optional<int> ReadVersion(CentralConnection& connection, CentralFault* fault) {
    // A failed query gives nothing and not 0. The difference matters to Migrate, where 0 means
    // that every migration is to be run from the first one on.
    const PgResult version = connection.Run(kReadVersion, {}, fault);
    if (!version) {
        return std::nullopt;
    }
    const auto rows = CentralConnection::Rows(version);
    // The emptiness test comes first, so that rows[0] is read only when there is a row; the second
    // test covers a NULL value. The column is a PostgreSQL integer of 32 bits, so its text is
    // plain digits with perhaps a sign, and std::stoi does not meet text it would throw on.
    return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
}

// True means refused, and only then is the fault written; on false it is left as it was. A server
// gets a newer version when a program with more migrations has run InitCentral on it, and this
// program cannot know what those later steps changed.
bool RefuseNewer(int version, CentralFault* fault) {
    // Equal and older versions both pass here. With five migrations, 5 and 3 give false and 6
    // gives true with "6" as the fault's text. What to do about an older version is left to the
    // caller: Migrate runs the steps that are lacking, CheckCentralSchema reports a fault.
    if (version <= CentralSchemaVersion()) {
        return false;
    }
    *fault = {CentralFaultKind::NewerSchema, std::to_string(version)};
    return true;
}
// Has no WHERE because the table's key and check leave at most one row to change. The cast is
// there since the number is handed over as text. An UPDATE that finds no row still succeeds, so
// the row must have been put in before, as Migrate does with kVersionRow.
constexpr const char* kWriteVersion = "UPDATE korvalin_schema SET version = $1::integer";

// The steps after BEGIN; the version in force, or nothing (fault set).
std::optional<int> Migrate(CentralConnection& connection, CentralFault* fault,
                           const MigrationStepHeard& onStep) {
    // The lock comes before anything is read. Two programs started together on an empty server
    // would otherwise both find version 0, and the second would fail on creating korvalin_jobs. As
    // it is, the second waits here until the first one's transaction ends, then reads version 5
    // and has no step to run. No unlock is needed: PostgreSQL drops a transaction's advisory lock
    // at COMMIT or ROLLBACK. The key differs from the one the triggers in the migrations take, so
    // the two locks do not stand for each other.
    if (!connection.Run(kMigrationLock, {}, fault)) {
        return std::nullopt;
    }
    // This has to run before kVersionTable does. Once that statement has created korvalin_schema,
    // a database with a foreign jobs table could no longer be told from one of these migrations'
    // own.
    const std::optional<TablesPresent> present = ReadTablesPresent(connection, fault);
    if (!present.has_value()) {
        return std::nullopt;
    }
    // Stops before anything has been created. Going on would record version 0 and then fail in the
    // first migration, because korvalin_jobs exists, and the user would see a database error in
    // place of the NotOurs fault. A version table without a jobs table is let through: the version
    // it holds decides which steps run.
    if (!present->Schema && present->Jobs) {
        *fault = {CentralFaultKind::NotOurs, {}};
        return std::nullopt;
    }
    // The table first, then its row, as the second statement needs the first one's result. Both do
    // nothing where their work is already done, so new and old databases take the same path, and
    // the code after this can count on one row being there.
    for (const char* step : {kVersionTable, kVersionRow}) {
        if (!connection.Run(step, {}, fault)) {
            return std::nullopt;
        }
    }
    const std::optional<int> read = ReadVersion(connection, fault);
    // The refusal stands before the loop and before the version is written. Without it a server at
    // version 6 would run no step, since 6 is not below 5, but kWriteVersion would then set its
    // number back to 5 while its tables stayed at 6. The statements run so far are undone by the
    // caller's ROLLBACK.
    if (!read.has_value() || RefuseNewer(*read, fault)) {
        return std::nullopt;
    }
    // Kept apart from the loop's counter, because the test inside the loop asks where the whole
    // run began. In a new database step reaches 1 on the second round, yet from is still 0 and no
    // step is told.
    const int from = *read;
    // Runs exactly the steps the server lacks, oldest first, as later texts alter and drop what
    // earlier ones made. From version 3 it runs the texts at index 3 and 4 and onStep hears (3, 4)
    // and (4, 5). From version 0 all five run. From version 5 the body is not entered.
    for (int step = from; step < CentralSchemaVersion(); ++step) {
        // The second test allows a caller that passes an empty onStep, which must not be called.
        if (from > 0 && onStep) {  // a new database's tables are made at once: no steps to tell
            // Called before the step's script, so it tells that a step begins and not that it is
            // done. The step can still fail, and a later failure undoes this one too, so a
            // listener must not take the call as proof that the server has reached step + 1.
            onStep(step, step + 1);
        }
        // One text can hold many statements, and they take no parameters, so they go through
        // RunScript and not through Run with its list of values. PostgreSQL undoes CREATE, ALTER
        // and DROP with the transaction as it does rows, so if the second of two steps fails, the
        // first one's tables go as well and the server keeps its old version. A migration's text
        // must therefore hold only statements that may run inside a transaction, and no COMMIT of
        // its own.
        if (!connection.RunScript(std::string(kMigrations[static_cast<size_t>(step)]), fault)) {
            return std::nullopt;
        }
    }
    // Written once after the last step and not after each, which is enough because no other
    // session sees the steps before the COMMIT. When there was no step to run, the same number is
    // written again.
    if (!connection.Run(kWriteVersion, {std::to_string(CentralSchemaVersion())}, fault)) {
        return std::nullopt;
    }
    // The number is true for other sessions only once InitCentral has committed.
    return CentralSchemaVersion();
}

}  // namespace

// A view of the constant array, which lives as long as the program, so the caller may keep the
// span and copies nothing. The index of a text is the version it starts from.
std::span<const std::string_view> CentralMigrations() {
    return kMigrations;
}

// Taken from the array's size, so adding a text at its end raises the version by itself; the size
// in the array's declared type has to grow with it. A server stores only the number, so a text put
// in the middle or moved would shift the meaning of the numbers already stored: a server at 5
// would never run a new text placed at index 2.
int CentralSchemaVersion() {
    return static_cast<int>(kMigrations.size());
}

// Owns the transaction that Migrate works in and is the function that ends it. The connection must
// have no transaction open: PostgreSQL answers a second BEGIN with a mere warning, and the COMMIT
// or ROLLBACK here would then end the caller's work too. It can be called again on a server that
// is up to date, and returns the same version.
std::optional<int> InitCentral(CentralConnection& connection, CentralFault* fault,
                               const MigrationStepHeard& onStep) {
    // When BEGIN fails there is no transaction of ours to undo, so this return has no ROLLBACK.
    if (!connection.Run("BEGIN", {}, fault)) {
        return std::nullopt;
    }
    const std::optional<int> version = Migrate(connection, fault, onStep);
    // A second fault for the ROLLBACK alone. If the connection is lost in the middle of a step,
    // the ROLLBACK fails too, and with the caller's fault passed to it, it could overwrite the
    // reason the migration stopped.
    CentralFault ignored;
    if (!version.has_value()) {
        // Needed after refusals as well as after failed statements: it releases the migration lock
        // that other programs may be waiting for, and leaves the connection usable for further
        // statements. Its own result changes nothing, since the answer is a failure either way.
        connection.Run("ROLLBACK", {}, &ignored);
        return std::nullopt;
    }
    // Only a successful COMMIT makes the version true. If it fails, the number Migrate returned is
    // dropped and the caller gets nothing, as for a failed step.
    if (!connection.Run("COMMIT", {}, fault)) {
        return std::nullopt;
    }
    return version;
}

// Takes no lock and opens no transaction, as it only reads. True means that the version is exactly
// this program's and the jobs table is there; it does not look at the columns or at the other
// tables, but relies on the number. It never migrates: an older database stays as it is until
// InitCentral runs.
bool CheckCentralSchema(CentralConnection& connection, CentralFault* fault) {
    const std::optional<TablesPresent> present = ReadTablesPresent(connection, fault);
    if (!present.has_value()) {
        return false;
    }
    // Must come before the version is read, which would fail with a database error on a missing
    // table. Without the version table the jobs table decides: present gives NotOurs, absent gives
    // TableMissing, the case of a database nobody has set up.
    if (!present->Schema) {
        *fault = {present->Jobs ? CentralFaultKind::NotOurs : CentralFaultKind::TableMissing, {}};
        return false;
    }
    const std::optional<int> version = ReadVersion(connection, fault);
    // A newer schema is told apart from an older one, since running InitCentral helps with the
    // older and is refused for the newer.
    if (!version.has_value() || RefuseNewer(*version, fault)) {
        return false;
    }
    // An older version gets the same fault as an empty database: at version 4 the tables of the
    // fifth migration are still to be made. The second test catches a version row that says 5
    // while korvalin_jobs is gone or not on the search path, so that the caller learns it here and
    // not from its first statement on the jobs.
    if (*version < CentralSchemaVersion() || !present->Jobs) {
        *fault = {CentralFaultKind::TableMissing, {}};
        return false;
    }
    return true;
}

}  // namespace korvalin
