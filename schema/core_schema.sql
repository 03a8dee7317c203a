-- Core energy network schema: networks and their time axis, network locks,
-- carriers, the unified component table, attribute validation rules, the
-- unified attribute store with its triggers, per-network configuration and
-- system metadata.
--
-- Shared with the analysis backend: table and column names, declared types,
-- defaults, constraints and their names are a file format.
-- Run once on a new file, before data_storage_schema.sql,
-- validation_rules.sql and scenario_schema.sql.

-- Networks: one row per network; its time axis is the single source of truth
-- for the time periods.
CREATE TABLE networks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    time_start DATETIME NOT NULL,
    time_end DATETIME NOT NULL,
    time_interval TEXT NOT NULL,        -- ISO 8601 duration: P1D, PT1H, PT30M
    unmet_load_active BOOLEAN DEFAULT 1,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    created_by TEXT,

    CONSTRAINT valid_time_range CHECK (time_end > time_start)
);

CREATE INDEX idx_networks_name ON networks(name);
CREATE INDEX idx_networks_created_at ON networks(created_at);

-- Time periods derived from a network's time axis.
CREATE TABLE network_time_periods (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    timestamp DATETIME NOT NULL,        -- start of the period, "%Y-%m-%d %H:%M:%S"
    period_index INTEGER NOT NULL,      -- position on the axis, from 0

    CONSTRAINT fk_time_periods_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT uq_time_period_network_index UNIQUE (network_id, period_index),
    CONSTRAINT uq_time_period_network_timestamp UNIQUE (network_id, timestamp)
);

CREATE INDEX idx_time_periods_network ON network_time_periods(network_id);
CREATE INDEX idx_time_periods_timestamp ON network_time_periods(timestamp);
CREATE INDEX idx_time_periods_index ON network_time_periods(network_id, period_index);

-- A lock record per network for long operations.
CREATE TABLE network_locks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL UNIQUE,
    locked_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    locked_by TEXT NOT NULL,            -- process or user identifier
    lock_reason TEXT NOT NULL,          -- 'solving', 'importing', 'editing', ...

    CONSTRAINT fk_network_locks_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE
);

CREATE INDEX idx_network_locks_network ON network_locks(network_id);
CREATE INDEX idx_network_locks_reason ON network_locks(lock_reason);

-- Energy carriers of a network.
CREATE TABLE carriers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    co2_emissions REAL DEFAULT 0.0,     -- tonnes per MWh
    color TEXT,                         -- plotting colour, such as '#3498db'
    nice_name TEXT,                     -- display name
    max_growth REAL DEFAULT NULL,       -- MW; NULL means unlimited
    max_relative_growth REAL DEFAULT 0.0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,

    CONSTRAINT fk_carriers_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT uq_carriers_network_name UNIQUE (network_id, name)
);

CREATE INDEX idx_carriers_network ON carriers(network_id);
CREATE INDEX idx_carriers_name ON carriers(network_id, name);

-- Every kind of component in one table: identity and connections only; all
-- other properties are attributes.
CREATE TABLE components (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    component_type TEXT NOT NULL,
    name TEXT NOT NULL,
    latitude REAL,
    longitude REAL,
    carrier_id INTEGER,                 -- always NULL for a CONSTRAINT
    bus_id INTEGER,                     -- single-connection components
    bus0_id INTEGER,                    -- first bus of a LINE or LINK
    bus1_id INTEGER,                    -- second bus of a LINE or LINK
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,

    CONSTRAINT fk_components_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT fk_components_carrier
        FOREIGN KEY (carrier_id) REFERENCES carriers(id),
    CONSTRAINT fk_components_bus
        FOREIGN KEY (bus_id) REFERENCES components(id),
    CONSTRAINT fk_components_bus0
        FOREIGN KEY (bus0_id) REFERENCES components(id),
    CONSTRAINT fk_components_bus1
        FOREIGN KEY (bus1_id) REFERENCES components(id),
    CONSTRAINT uq_components_network_name UNIQUE (network_id, name),
    CONSTRAINT valid_component_type CHECK (component_type IN
        ('BUS', 'GENERATOR', 'LOAD', 'LINE', 'LINK', 'STORAGE_UNIT', 'STORE', 'UNMET_LOAD', 'CONSTRAINT')),
    CONSTRAINT valid_carrier_id CHECK (component_type != 'CONSTRAINT' OR carrier_id IS NULL)
);

CREATE INDEX idx_components_network ON components(network_id);
CREATE INDEX idx_components_type ON components(component_type);
CREATE INDEX idx_components_name ON components(name);
CREATE INDEX idx_components_network_type ON components(network_id, component_type);
CREATE INDEX idx_components_carrier ON components(carrier_id);
CREATE INDEX idx_components_network_name ON components(network_id, name);
CREATE INDEX idx_components_location ON components(latitude, longitude);
CREATE INDEX idx_components_bus ON components(bus_id);
CREATE INDEX idx_components_bus0 ON components(bus0_id);
CREATE INDEX idx_components_bus1 ON components(bus1_id);

-- Which attributes each component type has (filled by validation_rules.sql).
CREATE TABLE attribute_validation_rules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    component_type TEXT NOT NULL,
    attribute_name TEXT NOT NULL,
    display_name TEXT,
    data_type TEXT NOT NULL,            -- 'float', 'boolean', 'string', 'int'
    unit TEXT,
    default_value TEXT,
    allowed_storage_types TEXT NOT NULL, -- 'static', 'timeseries', 'static_or_timeseries'
    is_required BOOLEAN DEFAULT FALSE,
    is_input BOOLEAN DEFAULT TRUE,      -- FALSE for outputs (results)
    description TEXT,
    min_value REAL,
    max_value REAL,
    allowed_values TEXT,                -- JSON array of allowed values
    group_name TEXT DEFAULT 'other',
    to_save BOOLEAN DEFAULT TRUE,       -- saved with solve results
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,

    CONSTRAINT uq_validation_rule UNIQUE (component_type, attribute_name),
    CONSTRAINT valid_component_type_validation CHECK (component_type IN
        ('BUS', 'GENERATOR', 'LOAD', 'LINE', 'LINK', 'STORAGE_UNIT', 'STORE', 'UNMET_LOAD', 'CONSTRAINT')),
    CONSTRAINT valid_data_type CHECK (data_type IN ('float', 'boolean', 'string', 'int')),
    CONSTRAINT valid_allowed_storage_types CHECK (allowed_storage_types IN
        ('static', 'timeseries', 'static_or_timeseries')),
    CONSTRAINT valid_group_name CHECK (group_name IN ('basic', 'power', 'economics', 'control', 'other'))
);

CREATE INDEX idx_validation_component_type ON attribute_validation_rules(component_type);
CREATE INDEX idx_validation_attribute ON attribute_validation_rules(component_type, attribute_name);
CREATE INDEX idx_validation_input ON attribute_validation_rules(is_input);
CREATE INDEX idx_validation_required ON attribute_validation_rules(is_required);

-- Every attribute value of every component: one row per component, attribute
-- and scenario. scenarios comes from scenario_schema.sql, run later.
CREATE TABLE component_attributes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    component_id INTEGER NOT NULL,
    attribute_name TEXT NOT NULL,
    scenario_id INTEGER NOT NULL,
    storage_type TEXT NOT NULL CHECK (storage_type IN ('static', 'timeseries')),
    static_value TEXT,                  -- JSON text of a static value
    timeseries_data BLOB,               -- Parquet blob of a timeseries
    data_type TEXT NOT NULL,            -- copied from the rule
    unit TEXT,                          -- copied from the rule
    is_input BOOLEAN DEFAULT TRUE,      -- copied from the rule
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,

    CONSTRAINT fk_attributes_component
        FOREIGN KEY (component_id) REFERENCES components(id) ON DELETE CASCADE,
    CONSTRAINT fk_attributes_scenario
        FOREIGN KEY (scenario_id) REFERENCES scenarios(id) ON DELETE CASCADE,
    CONSTRAINT check_exactly_one_storage_type CHECK (
        (storage_type = 'static' AND static_value IS NOT NULL AND timeseries_data IS NULL) OR
        (storage_type = 'timeseries' AND static_value IS NULL AND timeseries_data IS NOT NULL)
    ),
    CONSTRAINT uq_component_attribute_scenario UNIQUE (component_id, attribute_name, scenario_id)
);

CREATE INDEX idx_attributes_component ON component_attributes(component_id);
CREATE INDEX idx_attributes_name ON component_attributes(attribute_name);
CREATE INDEX idx_attributes_storage_type ON component_attributes(storage_type);
CREATE INDEX idx_attributes_component_name ON component_attributes(component_id, attribute_name);
CREATE INDEX idx_attributes_data_type ON component_attributes(data_type);
CREATE INDEX idx_attributes_is_input ON component_attributes(is_input);
CREATE INDEX idx_attributes_scenario ON component_attributes(scenario_id);
CREATE INDEX idx_attributes_component_input ON component_attributes(component_id, is_input);
CREATE INDEX idx_attributes_component_storage ON component_attributes(component_id, storage_type);
CREATE INDEX idx_attributes_component_scenario ON component_attributes(component_id, scenario_id);

-- An attribute must have a rule for its component's type.
CREATE TRIGGER validate_component_attribute_insert
    BEFORE INSERT ON component_attributes
    FOR EACH ROW
    WHEN NOT EXISTS (
        SELECT 1 FROM components c
        JOIN attribute_validation_rules avr ON c.component_type = avr.component_type
        WHERE c.id = NEW.component_id AND avr.attribute_name = NEW.attribute_name
    )
BEGIN
    SELECT RAISE(ABORT, 'Attribute is not defined for this component type');
END;

-- The storage type must be one the rule allows.
CREATE TRIGGER validate_storage_type_insert
    BEFORE INSERT ON component_attributes
    FOR EACH ROW
    WHEN EXISTS (
        SELECT 1 FROM components c
        JOIN attribute_validation_rules avr ON c.component_type = avr.component_type
        WHERE c.id = NEW.component_id AND avr.attribute_name = NEW.attribute_name
          AND avr.allowed_storage_types != 'static_or_timeseries'
          AND avr.allowed_storage_types != NEW.storage_type
    )
BEGIN
    SELECT RAISE(ABORT, 'Storage type not allowed for this attribute');
END;

CREATE TRIGGER validate_component_attribute_update
    BEFORE UPDATE ON component_attributes
    FOR EACH ROW
    WHEN NOT EXISTS (
        SELECT 1 FROM components c
        JOIN attribute_validation_rules avr ON c.component_type = avr.component_type
        WHERE c.id = NEW.component_id AND avr.attribute_name = NEW.attribute_name
    )
BEGIN
    SELECT RAISE(ABORT, 'Attribute is not defined for this component type');
END;

CREATE TRIGGER validate_storage_type_update
    BEFORE UPDATE ON component_attributes
    FOR EACH ROW
    WHEN EXISTS (
        SELECT 1 FROM components c
        JOIN attribute_validation_rules avr ON c.component_type = avr.component_type
        WHERE c.id = NEW.component_id AND avr.attribute_name = NEW.attribute_name
          AND avr.allowed_storage_types != 'static_or_timeseries'
          AND avr.allowed_storage_types != NEW.storage_type
    )
BEGIN
    SELECT RAISE(ABORT, 'Storage type not allowed for this attribute');
END;

-- Refreshes updated_at; with recursive triggers off this inner update does
-- not fire the trigger again.
CREATE TRIGGER update_component_attributes_timestamp
    BEFORE UPDATE ON component_attributes
    FOR EACH ROW
BEGIN
    UPDATE component_attributes SET updated_at = CURRENT_TIMESTAMP WHERE id = NEW.id;
END;

CREATE TRIGGER update_component_timestamp_on_attribute_change
    AFTER INSERT ON component_attributes
    FOR EACH ROW
BEGIN
    UPDATE components SET updated_at = CURRENT_TIMESTAMP WHERE id = NEW.component_id;
END;

-- Typed configuration parameters per network, optionally per scenario
-- (scenario_id NULL is the network default).
CREATE TABLE network_config (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    scenario_id INTEGER,
    param_name TEXT NOT NULL,
    param_type TEXT NOT NULL,
    param_value TEXT NOT NULL,
    param_description TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,

    CONSTRAINT fk_network_config_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT fk_network_config_scenario
        FOREIGN KEY (scenario_id) REFERENCES scenarios(id) ON DELETE CASCADE,
    CONSTRAINT uq_network_config_param UNIQUE (network_id, scenario_id, param_name),
    CONSTRAINT valid_param_type CHECK (param_type IN ('boolean', 'real', 'integer', 'string', 'json'))
);

CREATE INDEX idx_network_config_network ON network_config(network_id);
CREATE INDEX idx_network_config_scenario ON network_config(scenario_id);
CREATE INDEX idx_network_config_param ON network_config(param_name);
CREATE INDEX idx_network_config_network_param ON network_config(network_id, param_name);
CREATE INDEX idx_network_config_network_scenario_param ON network_config(network_id, scenario_id, param_name);

-- Schema versioning and file-wide facts.
CREATE TABLE system_metadata (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key TEXT NOT NULL UNIQUE,
    value TEXT NOT NULL,
    description TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX idx_system_metadata_key ON system_metadata(key);

INSERT INTO system_metadata (key, value, description) VALUES
    ('schema_version', '2.4.0', 'Database schema version - Added network_config table for flexible parameter storage'),
    ('created_at', datetime('now'), 'Database creation timestamp'),
    ('atomic_operations', 'enabled', 'Atomic database operations support');
