-- Scenario schema: named variants of a network whose attribute values and
-- configuration parameters may differ from those of its master scenario.
-- Every network gets its master scenario "Main" from a trigger in the
-- statement that creates it; the triggers keep at most one master per network.
--
-- Shared with the analysis backend: names and texts are a file format.
-- Run once on a new file, after the other three scripts.

CREATE TABLE scenarios (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    network_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    is_master BOOLEAN DEFAULT FALSE,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,

    CONSTRAINT fk_scenarios_network
        FOREIGN KEY (network_id) REFERENCES networks(id) ON DELETE CASCADE,
    CONSTRAINT uq_scenarios_network_name UNIQUE (network_id, name)
);

CREATE INDEX idx_scenarios_network ON scenarios(network_id);
CREATE INDEX idx_scenarios_master ON scenarios(is_master);

-- Inserting a master scenario demotes the network's current master.
CREATE TRIGGER ensure_single_master_scenario
    BEFORE INSERT ON scenarios
    FOR EACH ROW
    WHEN NEW.is_master = TRUE
BEGIN
    UPDATE scenarios
    SET is_master = FALSE
    WHERE network_id = NEW.network_id AND is_master = TRUE;
END;

-- Promoting a scenario demotes the others of its network.
CREATE TRIGGER ensure_single_master_scenario_update
    BEFORE UPDATE ON scenarios
    FOR EACH ROW
    WHEN NEW.is_master = TRUE AND OLD.is_master = FALSE
BEGIN
    UPDATE scenarios
    SET is_master = FALSE
    WHERE network_id = NEW.network_id AND is_master = TRUE AND id != NEW.id;
END;

CREATE TRIGGER prevent_master_scenario_deletion
    BEFORE DELETE ON scenarios
    FOR EACH ROW
    WHEN OLD.is_master = TRUE
BEGIN
    SELECT RAISE(ABORT, 'Cannot delete master scenario');
END;

-- Attribute rows with their scenario's name.
CREATE VIEW component_attributes_with_scenario AS
SELECT
    ca.component_id,
    ca.attribute_name,
    ca.storage_type,
    ca.static_value,
    ca.timeseries_data,
    ca.data_type,
    ca.unit,
    ca.is_input,
    ca.scenario_id AS scenario_id,
    s.name AS scenario_name,
    ca.created_at,
    ca.updated_at
FROM component_attributes ca
LEFT JOIN scenarios s ON ca.scenario_id = s.id;

-- Every new network gets its master scenario, whichever writer inserts it.
CREATE TRIGGER create_master_scenario_for_network
    AFTER INSERT ON networks
    FOR EACH ROW
BEGIN
    INSERT INTO scenarios (network_id, name, description, is_master)
    VALUES (NEW.id, 'Main', 'Main scenario (default)', TRUE);
END;

-- Networks written before this script gain a master scenario.
INSERT INTO scenarios (network_id, name, description, is_master)
SELECT id, 'Main', 'Main scenario (default)', TRUE
FROM networks
WHERE id NOT IN (SELECT network_id FROM scenarios WHERE is_master = TRUE);
