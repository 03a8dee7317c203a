-- Data storage and metadata schema: the per-network data store (GeoJSON map
-- layers live here), notes on networks and components, the audit log, the
-- analysis cache, solve results (overall and by year), the registry of
-- solve-result shapes, and read-only views.
--
-- Shared with the analysis backend: names, declared types, defaults and
-- constraints are a file format. Run once on a new file, after
-- core_schema.sql.

-- Arbitrary named data of a network, by category.
CREATE TABLE network_data_store (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    category TEXT NOT NULL,             -- 'config', 'results', 'statistics', 'scripts', 'geojson', ...
    name TEXT NOT NULL,                 -- name within the category
    data_format TEXT DEFAULT 'json',
    data BLOB NOT NULL,
    metadata TEXT,                      -- JSON about the data
    checksum TEXT,                      -- integrity hash, set by the writer
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    created_by TEXT,

    CONSTRAINT fk_datastore_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT uq_datastore_network_category_name UNIQUE (network_id, category, name),
    CONSTRAINT valid_data_format CHECK (data_format IN ('json', 'parquet', 'csv', 'binary', 'text', 'yaml', 'toml'))
);

CREATE INDEX idx_datastore_network ON network_data_store(network_id);
CREATE INDEX idx_datastore_category ON network_data_store(network_id, category);
CREATE INDEX idx_datastore_name ON network_data_store(network_id, category, name);
CREATE INDEX idx_datastore_created_at ON network_data_store(created_at);
CREATE INDEX idx_datastore_format ON network_data_store(data_format);

-- Notes and documentation on a network.
CREATE TABLE network_notes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    title TEXT NOT NULL,
    content TEXT,
    tags TEXT,                          -- JSON array of tags
    note_type TEXT DEFAULT 'note',
    priority INTEGER DEFAULT 0,         -- 0 normal, 1 high, -1 low
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    created_by TEXT,

    CONSTRAINT fk_notes_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT valid_note_type CHECK (note_type IN ('note', 'todo', 'warning', 'info', 'doc'))
);

CREATE INDEX idx_notes_network ON network_notes(network_id);
CREATE INDEX idx_notes_title ON network_notes(network_id, title);
CREATE INDEX idx_notes_type ON network_notes(note_type);
CREATE INDEX idx_notes_priority ON network_notes(priority);
CREATE INDEX idx_notes_created_at ON network_notes(created_at);

-- Notes and documentation on a component.
CREATE TABLE component_notes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    component_id INTEGER NOT NULL,
    title TEXT NOT NULL,
    content TEXT,
    tags TEXT,                          -- JSON array of tags
    note_type TEXT DEFAULT 'note',
    priority INTEGER DEFAULT 0,         -- 0 normal, 1 high, -1 low
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    created_by TEXT,

    CONSTRAINT fk_component_notes_component
        FOREIGN KEY (component_id) REFERENCES components(id) ON DELETE CASCADE,
    CONSTRAINT valid_component_note_type CHECK (note_type IN ('note', 'todo', 'warning', 'info', 'doc'))
);

CREATE INDEX idx_component_notes_component ON component_notes(component_id);
CREATE INDEX idx_component_notes_title ON component_notes(component_id, title);
CREATE INDEX idx_component_notes_type ON component_notes(note_type);
CREATE INDEX idx_component_notes_priority ON component_notes(priority);
CREATE INDEX idx_component_notes_created_at ON component_notes(created_at);

-- A record per change of any table, for writers that keep one.
CREATE TABLE audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER,
    table_name TEXT NOT NULL,
    record_id INTEGER,
    operation TEXT NOT NULL CHECK (operation IN ('INSERT', 'UPDATE', 'DELETE')),
    old_values TEXT,                    -- JSON of the old values (update, delete)
    new_values TEXT,                    -- JSON of the new values (insert, update)
    change_summary TEXT,
    affected_fields TEXT,               -- JSON array of the changed field names
    user_id TEXT,
    session_id TEXT,
    client_info TEXT,                   -- application version, client type, ...
    transaction_id TEXT,                -- groups related changes
    timestamp DATETIME DEFAULT CURRENT_TIMESTAMP,
    execution_time_ms INTEGER,

    CONSTRAINT fk_audit_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE
);

CREATE INDEX idx_audit_network ON audit_log(network_id);
CREATE INDEX idx_audit_table ON audit_log(table_name);
CREATE INDEX idx_audit_timestamp ON audit_log(timestamp);
CREATE INDEX idx_audit_operation ON audit_log(operation);
CREATE INDEX idx_audit_record ON audit_log(table_name, record_id);
CREATE INDEX idx_audit_user ON audit_log(user_id);
CREATE INDEX idx_audit_session ON audit_log(session_id);
CREATE INDEX idx_audit_transaction ON audit_log(transaction_id);

CREATE VIEW recent_changes AS
SELECT
    al.id,
    al.network_id,
    n.name AS network_name,
    al.table_name,
    al.record_id,
    al.operation,
    al.change_summary,
    al.user_id,
    al.timestamp,
    al.execution_time_ms
FROM audit_log al
LEFT JOIN networks n ON al.network_id = n.id
ORDER BY al.timestamp DESC
LIMIT 1000;

-- Cached results of expensive analyses, keyed per network. Keeping hit_count,
-- last_accessed and result_size_bytes current is the writer's task.
CREATE TABLE network_analysis_cache (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    analysis_type TEXT NOT NULL,        -- 'optimization', 'statistics', 'validation', 'powerflow', ...
    analysis_key TEXT NOT NULL,         -- a hash of the analysis inputs
    analysis_version TEXT,
    input_hash TEXT,
    input_summary TEXT,
    dependencies TEXT,                  -- JSON array of the data the result depends on
    result_data BLOB NOT NULL,
    result_format TEXT DEFAULT 'json',
    result_summary TEXT,
    result_size_bytes INTEGER,
    analysis_time_ms INTEGER,
    status TEXT DEFAULT 'completed',
    error_message TEXT,
    warnings TEXT,                      -- JSON array
    hit_count INTEGER DEFAULT 0,
    last_accessed DATETIME DEFAULT CURRENT_TIMESTAMP,
    expires_at DATETIME,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    created_by TEXT,

    CONSTRAINT fk_analysis_cache_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT uq_analysis_cache_key UNIQUE (network_id, analysis_type, analysis_key),
    CONSTRAINT valid_analysis_status CHECK (status IN ('completed', 'failed', 'in_progress', 'stale')),
    CONSTRAINT valid_result_format CHECK (result_format IN ('json', 'parquet', 'csv', 'binary', 'text'))
);

CREATE INDEX idx_analysis_cache_network ON network_analysis_cache(network_id);
CREATE INDEX idx_analysis_cache_type ON network_analysis_cache(network_id, analysis_type);
CREATE INDEX idx_analysis_cache_key ON network_analysis_cache(analysis_key);
CREATE INDEX idx_analysis_cache_status ON network_analysis_cache(status);
CREATE INDEX idx_analysis_cache_expires ON network_analysis_cache(expires_at);
CREATE INDEX idx_analysis_cache_accessed ON network_analysis_cache(last_accessed);
CREATE INDEX idx_analysis_cache_created ON network_analysis_cache(created_at);
CREATE INDEX idx_analysis_cache_size ON network_analysis_cache(result_size_bytes);

-- The legacy results table gives way to network_solve_results.
DROP TABLE IF EXISTS optimization_results;

-- Results of the latest solve of a network in a scenario, written by the
-- analysis backend. For 'pypsa_optimization' the results object holds
-- core_summary, pypsa_statistics, custom_statistics, runtime_info and
-- solver_info.
CREATE TABLE network_solve_results (
    network_id INTEGER NOT NULL,
    scenario_id INTEGER NOT NULL,
    solved_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    solver_name TEXT NOT NULL,          -- 'highs', ...
    solve_type TEXT NOT NULL,           -- 'pypsa_optimization', 'monte_carlo', 'sensitivity', ...
    solve_status TEXT NOT NULL,         -- 'optimal', 'infeasible', 'unbounded', ...
    objective_value REAL,
    solve_time_seconds REAL,
    results_json TEXT NOT NULL,         -- all results and statistics as one JSON object
    metadata_json TEXT,                 -- solver settings, inputs and build information

    PRIMARY KEY (network_id, scenario_id),
    FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    FOREIGN KEY (scenario_id) REFERENCES scenarios(id) ON DELETE CASCADE
);

CREATE INDEX idx_solve_results_network ON network_solve_results(network_id);
CREATE INDEX idx_solve_results_scenario ON network_solve_results(scenario_id);
CREATE INDEX idx_solve_results_status ON network_solve_results(solve_status);
CREATE INDEX idx_solve_results_solved_at ON network_solve_results(solved_at);

-- The same per year of a multi-year solve.
CREATE TABLE network_solve_results_by_year (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    scenario_id INTEGER NOT NULL,
    year INTEGER NOT NULL,
    results_json TEXT NOT NULL,
    metadata_json TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,

    CONSTRAINT fk_solve_results_year_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT fk_solve_results_year_scenario
        FOREIGN KEY (scenario_id) REFERENCES scenarios(id) ON DELETE CASCADE,
    CONSTRAINT uq_solve_results_year_unique UNIQUE (network_id, scenario_id, year),
    CONSTRAINT valid_year CHECK (year >= 1900 AND year <= 2100)
);

CREATE INDEX idx_solve_results_year_network ON network_solve_results_by_year(network_id);
CREATE INDEX idx_solve_results_year_scenario ON network_solve_results_by_year(scenario_id);
CREATE INDEX idx_solve_results_year_year ON network_solve_results_by_year(year);
CREATE INDEX idx_solve_results_year_network_scenario ON network_solve_results_by_year(network_id, scenario_id);
CREATE INDEX idx_solve_results_year_created_at ON network_solve_results_by_year(created_at);

-- A registry of the shapes of solve results, for the front end.
CREATE TABLE solve_type_schemas (
    solve_type TEXT PRIMARY KEY,
    schema_version TEXT NOT NULL,
    description TEXT,
    json_schema TEXT,                   -- JSON Schema of the expected results
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);

-- Reads optimization_results, the legacy table that these scripts never
-- create: in a file without it, reading this view fails.
CREATE VIEW network_analysis_summary AS
SELECT
    n.id AS network_id,
    n.name AS network_name,
    COUNT(DISTINCT nac.analysis_type) AS analysis_types_count,
    COUNT(nac.id) AS total_cache_entries,
    SUM(nac.hit_count) AS total_cache_hits,
    SUM(nac.result_size_bytes) AS total_cache_size_bytes,
    MAX(nac.last_accessed) AS last_analysis_accessed,
    COUNT(or1.id) AS optimization_runs_count,
    MAX(or1.created_at) AS last_optimization_run
FROM networks n
LEFT JOIN network_analysis_cache nac ON n.id = nac.network_id
LEFT JOIN optimization_results or1 ON n.id = or1.network_id
GROUP BY n.id, n.name;

CREATE VIEW network_activity_summary AS
SELECT
    n.id AS network_id,
    n.name AS network_name,
    COUNT(DISTINCT c.id) AS components_count,
    COUNT(DISTINCT ca.id) AS attributes_count,
    COUNT(DISTINCT nn.id) AS notes_count,
    COUNT(DISTINCT nds.id) AS data_store_entries_count,
    MAX(c.updated_at) AS last_component_update,
    MAX(ca.updated_at) AS last_attribute_update,
    MAX(nn.updated_at) AS last_note_update,
    MAX(nds.updated_at) AS last_data_update
FROM networks n
LEFT JOIN components c ON n.id = c.network_id
LEFT JOIN component_attributes ca ON c.id = ca.component_id
LEFT JOIN network_notes nn ON n.id = nn.network_id
LEFT JOIN network_data_store nds ON n.id = nds.network_id
GROUP BY n.id, n.name;

-- Single-connection components with the name of their bus.
CREATE VIEW components_with_bus AS
SELECT
    c.*,
    b.name AS bus_name
FROM components c
LEFT JOIN components b ON c.bus_id = b.id AND b.component_type = 'BUS'
WHERE c.component_type IN ('GENERATOR', 'LOAD', 'STORAGE_UNIT', 'STORE');

-- Lines and links with the names of both buses.
CREATE VIEW components_with_buses AS
SELECT
    c.*,
    b0.name AS bus0_name,
    b1.name AS bus1_name
FROM components c
LEFT JOIN components b0 ON c.bus0_id = b0.id AND b0.component_type = 'BUS'
LEFT JOIN components b1 ON c.bus1_id = b1.id AND b1.component_type = 'BUS'
WHERE c.component_type IN ('LINE', 'LINK');

-- Every component with the names of whatever buses it connects to.
CREATE VIEW components_with_connectivity AS
SELECT
    c.*,
    CASE
        WHEN c.component_type = 'BUS' THEN NULL
        WHEN c.component_type IN ('GENERATOR', 'LOAD', 'STORAGE_UNIT', 'STORE') THEN
            (SELECT b.name FROM components b WHERE b.id = c.bus_id AND b.component_type = 'BUS')
        ELSE NULL
    END AS bus_name,
    CASE
        WHEN c.component_type IN ('LINE', 'LINK') THEN
            (SELECT b.name FROM components b WHERE b.id = c.bus0_id AND b.component_type = 'BUS')
        ELSE NULL
    END AS bus0_name,
    CASE
        WHEN c.component_type IN ('LINE', 'LINK') THEN
            (SELECT b.name FROM components b WHERE b.id = c.bus1_id AND b.component_type = 'BUS')
        ELSE NULL
    END AS bus1_name
FROM components c;
