-- Attribute validation rules: which attributes each component type has, in
-- the data model of the PyPSA framework; whether each is stored as one value,
-- as a timeseries or as either; its data type, unit, default, group and label;
-- and whether it is an input or an output (outputs are never taken from the
-- master scenario). Rules are listed in id order, inputs before outputs.
-- Then the carrier rules of buses and lines, and the rule-set version.
--
-- Shared with the analysis backend: names, texts and defaults are a file
-- format. Defaults are written as text the way the PyPSA attribute tables
-- write them (0, inf, True, n/a, PQ, ...), not as JSON.
-- Run on a new file after core_schema.sql; running it again replaces the rules.

DELETE FROM attribute_validation_rules;

-- BUS: 17 rules, 9 inputs then 8 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name, to_save) VALUES
    ('BUS', 'v_nom', 'Nominal Voltage', 'float', 'kV', '1', 'static', FALSE, TRUE, 'Nominal voltage.', 0, NULL, 'power', FALSE),
    ('BUS', 'type', 'Bus Type', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Placeholder for the bus type; not yet implemented.', NULL, NULL, 'basic', FALSE),
    ('BUS', 'x', 'X Coordinate', 'float', 'n/a', '0', 'static', FALSE, TRUE, 'Position (e.g. longitude) of the bus.', NULL, NULL, 'other', FALSE),
    ('BUS', 'y', 'Y Coordinate', 'float', 'n/a', '0', 'static', FALSE, TRUE, 'Position (e.g. latitude) of the bus.', NULL, NULL, 'other', FALSE),
    ('BUS', 'carrier', 'Energy Carrier', 'string', 'n/a', 'AC', 'static', FALSE, TRUE, 'Carrier of the bus, such as AC, DC, heat or gas.', NULL, NULL, 'basic', FALSE),
    ('BUS', 'unit', 'Unit', 'string', 'n/a', 'None', 'static', FALSE, TRUE, 'Unit of the bus carrier if the implicitly assumed unit (MW) is inappropriate; descriptive only.', NULL, NULL, 'basic', FALSE),
    ('BUS', 'v_mag_pu_set', 'Voltage Magnitude Setpoint', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Voltage magnitude set point, per unit of v_nom.', 0, NULL, 'power', FALSE),
    ('BUS', 'v_mag_pu_min', 'Min Voltage Magnitude', 'float', 'per unit', '0', 'static', FALSE, TRUE, 'Minimum desired voltage, per unit of v_nom.', 0, NULL, 'power', FALSE),
    ('BUS', 'v_mag_pu_max', 'Max Voltage Magnitude', 'float', 'per unit', 'inf', 'static', FALSE, TRUE, 'Maximum desired voltage, per unit of v_nom.', 0, NULL, 'power', FALSE),
    ('BUS', 'control', 'Control Strategy', 'string', 'n/a', 'PQ', 'static', FALSE, FALSE, 'P,Q,V control strategy for power flow, inherited from the generators attached to the bus.', NULL, NULL, 'control', FALSE),
    ('BUS', 'generator', 'Slack Generator', 'string', 'n/a', 'n/a', 'static', FALSE, FALSE, 'Name of the slack generator attached to a slack bus.', NULL, NULL, 'control', FALSE),
    ('BUS', 'sub_network', 'Sub-Network', 'string', 'n/a', 'n/a', 'static', FALSE, FALSE, 'Name of the connected sub-network to which the bus belongs.', NULL, NULL, 'other', FALSE),
    ('BUS', 'p', 'Active Power', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at the bus (positive if net generation at the bus).', NULL, NULL, 'power', TRUE),
    ('BUS', 'q', 'Reactive Power', 'float', 'MVar', '0', 'timeseries', FALSE, FALSE, 'Reactive power at the bus (positive if net generation at the bus).', NULL, NULL, 'power', TRUE),
    ('BUS', 'v_mag_pu', 'Voltage Magnitude', 'float', 'per unit', '1', 'timeseries', FALSE, FALSE, 'Voltage magnitude, per unit of v_nom.', NULL, NULL, 'power', TRUE),
    ('BUS', 'v_ang', 'Voltage Angle', 'float', 'radians', '0', 'timeseries', FALSE, FALSE, 'Voltage angle.', NULL, NULL, 'power', TRUE),
    ('BUS', 'marginal_price', 'Marginal Price', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Locational marginal price from the power balance constraint.', NULL, NULL, 'economics', TRUE);

-- GENERATOR: 44 rules, 35 inputs then 9 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name) VALUES
    ('GENERATOR', 'control', 'Control Strategy', 'string', 'n/a', 'PQ', 'static', FALSE, TRUE, 'P,Q,V control strategy for power flow: PQ, PV or Slack.', NULL, NULL, 'control'),
    ('GENERATOR', 'type', 'Generator Type', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Placeholder for the generator type; not yet implemented.', NULL, NULL, 'basic'),
    ('GENERATOR', 'p_nom', 'Nominal Power', 'float', 'MW', '0', 'static', FALSE, TRUE, 'Nominal power for limits in OPF.', 0, NULL, 'power'),
    ('GENERATOR', 'p_nom_mod', 'Nominal Power Module', 'float', 'MW', '0', 'static', FALSE, TRUE, 'Nominal power of the module for discrete capacity expansion.', 0, NULL, 'power'),
    ('GENERATOR', 'p_nom_extendable', 'Extendable Capacity', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch to allow capacity p_nom to be extended in OPF.', NULL, NULL, 'power'),
    ('GENERATOR', 'p_nom_min', 'Min Nominal Power', 'float', 'MW', '0', 'static', FALSE, TRUE, 'If p_nom is extendable in OPF, set its minimum value.', 0, NULL, 'power'),
    ('GENERATOR', 'p_nom_max', 'Max Nominal Power', 'float', 'MW', 'inf', 'static', FALSE, TRUE, 'If p_nom is extendable in OPF, set its maximum value (e.g. limited by technical potential).', 0, NULL, 'power'),
    ('GENERATOR', 'p_min_pu', 'Min Capacity Factor', 'float', 'per unit', '0', 'static_or_timeseries', FALSE, TRUE, 'The minimum output for each snapshot per unit of p_nom for the OPF.', 0, NULL, 'power'),
    ('GENERATOR', 'p_max_pu', 'Max Capacity Factor', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'The maximum output for each snapshot per unit of p_nom for the OPF.', 0, 1, 'power'),
    ('GENERATOR', 'p_set', 'Active Power Setpoint', 'float', 'MW', '0', 'static_or_timeseries', FALSE, TRUE, 'Active power set point (for PF).', NULL, NULL, 'power'),
    ('GENERATOR', 'e_sum_min', 'Min Energy Sum', 'float', 'MWh', '-inf', 'static', FALSE, TRUE, 'The minimum total energy produced during a single optimisation horizon.', NULL, NULL, 'power'),
    ('GENERATOR', 'e_sum_max', 'Max Energy Sum', 'float', 'MWh', 'inf', 'static', FALSE, TRUE, 'The maximum total energy produced during a single optimisation horizon.', NULL, NULL, 'power'),
    ('GENERATOR', 'q_set', 'Reactive Power Setpoint', 'float', 'MVar', '0', 'static_or_timeseries', FALSE, TRUE, 'Reactive power set point (for PF).', NULL, NULL, 'power'),
    ('GENERATOR', 'sign', 'Power Sign', 'float', 'n/a', '1', 'static', FALSE, TRUE, 'Power sign: 1 for generation, -1 for consumption.', NULL, NULL, 'power'),
    ('GENERATOR', 'carrier', 'Energy Carrier', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Prime mover energy carrier (e.g. coal, gas, wind, solar); required for global constraints on primary energy.', NULL, NULL, 'basic'),
    ('GENERATOR', 'marginal_cost', 'Marginal Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Marginal cost of production of 1 MWh.', 0, NULL, 'economics'),
    ('GENERATOR', 'marginal_cost_quadratic', 'Quadratic Marginal Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Quadratic marginal cost of production of 1 MWh.', 0, NULL, 'economics'),
    ('GENERATOR', 'capital_cost', 'Capital Cost', 'float', 'currency/MW', '0', 'static', FALSE, TRUE, 'Fixed period costs of extending p_nom by 1 MW, including periodized investment costs and periodic fixed O&M costs.', 0, NULL, 'economics'),
    ('GENERATOR', 'active', 'Active', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Whether to consider the component in basic functionality (True) or not (False).', NULL, NULL, 'basic'),
    ('GENERATOR', 'build_year', 'Build Year', 'int', 'year', '0', 'static', FALSE, TRUE, 'Build year of the asset.', 0, 3000, 'economics'),
    ('GENERATOR', 'lifetime', 'Lifetime', 'float', 'years', 'inf', 'static', FALSE, TRUE, 'Lifetime of the asset in years.', 0, NULL, 'economics'),
    ('GENERATOR', 'efficiency', 'Efficiency', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Ratio between primary energy and electrical energy, e.g. 0.4 for gas (required for global constraints on primary energy).', 0, 1, 'power'),
    ('GENERATOR', 'committable', 'Committable', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Use unit commitment (only possible if p_nom is not extendable).', NULL, NULL, 'control'),
    ('GENERATOR', 'start_up_cost', 'Start-up Cost', 'float', 'currency', '0', 'static', FALSE, TRUE, 'Cost to start up the component. Only read if committable is True.', 0, NULL, 'control'),
    ('GENERATOR', 'shut_down_cost', 'Shutdown Cost', 'float', 'currency', '0', 'static', FALSE, TRUE, 'Cost to shut down the component. Only read if committable is True.', 0, NULL, 'control'),
    ('GENERATOR', 'stand_by_cost', 'Stand-by Cost', 'float', 'currency/h', '0', 'static_or_timeseries', FALSE, TRUE, 'Stand-by cost for operating the component at null power output. Only read if committable is True.', 0, NULL, 'control'),
    ('GENERATOR', 'min_up_time', 'Min Up Time', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Minimum number of snapshots for status to be 1. Only read if committable is True.', 0, NULL, 'control'),
    ('GENERATOR', 'min_down_time', 'Min Down Time', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Minimum number of snapshots for status to be 0. Only read if committable is True.', 0, NULL, 'control'),
    ('GENERATOR', 'up_time_before', 'Up Time Before', 'int', 'snapshots', '1', 'static', FALSE, TRUE, 'Number of snapshots that the component was online before network.snapshots start. Only read if committable is True.', 0, NULL, 'control'),
    ('GENERATOR', 'down_time_before', 'Down Time Before', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Number of snapshots that the component was offline before network.snapshots start. Only read if committable is True.', 0, NULL, 'control'),
    ('GENERATOR', 'ramp_limit_up', 'Ramp Up Limit', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Maximum active power increase from one snapshot to the next, per unit of the nominal power.', NULL, NULL, 'control'),
    ('GENERATOR', 'ramp_limit_down', 'Ramp Down Limit', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Maximum active power decrease from one snapshot to the next, per unit of the nominal power.', NULL, NULL, 'control'),
    ('GENERATOR', 'ramp_limit_start_up', 'Ramp Up at Start', 'float', 'per unit', '1', 'static', FALSE, TRUE, 'Maximum active power increase at start up, per unit of the nominal power. Only read if committable is True.', NULL, NULL, 'control'),
    ('GENERATOR', 'ramp_limit_shut_down', 'Ramp Down at Shutdown', 'float', 'per unit', '1', 'static', FALSE, TRUE, 'Maximum active power decrease at shut down, per unit of the nominal power. Only read if committable is True.', NULL, NULL, 'control'),
    ('GENERATOR', 'weight', 'Weight', 'float', 'n/a', '1', 'static', FALSE, TRUE, 'Weighting of the component, used for network clustering.', NULL, NULL, 'other'),
    ('GENERATOR', 'p', 'Active Power', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at the bus (positive if net generation).', NULL, NULL, 'power'),
    ('GENERATOR', 'q', 'Reactive Power', 'float', 'MVar', '0', 'timeseries', FALSE, FALSE, 'Reactive power at the bus (positive if net generation).', NULL, NULL, 'power'),
    ('GENERATOR', 'p_nom_opt', 'Optimised Nominal Power', 'float', 'MW', '0', 'static', FALSE, FALSE, 'Optimised nominal power.', 0, NULL, 'power'),
    ('GENERATOR', 'status', 'Status', 'float', 'n/a', '1', 'timeseries', FALSE, FALSE, 'Status (1 is on, 0 is off). Only outputted if committable is True.', NULL, NULL, 'control'),
    ('GENERATOR', 'mu_upper', 'Shadow Price Upper', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper p_nom limit.', NULL, NULL, 'economics'),
    ('GENERATOR', 'mu_lower', 'Shadow Price Lower', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower p_nom limit.', NULL, NULL, 'economics'),
    ('GENERATOR', 'mu_p_set', 'Shadow Price P Set', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the fixed power generation p_set.', NULL, NULL, 'economics'),
    ('GENERATOR', 'mu_ramp_limit_up', 'Shadow Price Ramp Up', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper ramp limit.', NULL, NULL, 'economics'),
    ('GENERATOR', 'mu_ramp_limit_down', 'Shadow Price Ramp Down', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower ramp limit.', NULL, NULL, 'economics');

-- LOAD: 8 rules, 6 inputs then 2 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name) VALUES
    ('LOAD', 'carrier', 'Energy Carrier', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Carrier of the load, such as AC, heat or hydrogen.', NULL, NULL, 'basic'),
    ('LOAD', 'type', 'Load Type', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Placeholder for the load type; not yet implemented.', NULL, NULL, 'basic'),
    ('LOAD', 'p_set', 'Active Power Demand', 'float', 'MW', '0', 'static_or_timeseries', FALSE, TRUE, 'Active power consumption (positive if the load is consuming power).', NULL, NULL, 'power'),
    ('LOAD', 'q_set', 'Reactive Power Demand', 'float', 'MVar', '0', 'static_or_timeseries', FALSE, TRUE, 'Reactive power consumption (positive if the load is inductive).', NULL, NULL, 'power'),
    ('LOAD', 'sign', 'Power Sign', 'float', 'n/a', '-1', 'static', FALSE, TRUE, 'Power sign: -1 for consumption.', NULL, NULL, 'power'),
    ('LOAD', 'active', 'Active', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Whether to consider the component in basic functionality (True) or not (False).', NULL, NULL, 'basic'),
    ('LOAD', 'p', 'Active Power', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at the bus (positive if net load).', NULL, NULL, 'power'),
    ('LOAD', 'q', 'Reactive Power', 'float', 'MVar', '0', 'timeseries', FALSE, FALSE, 'Reactive power at the bus (positive if net load).', NULL, NULL, 'power');

-- LINE: 35 rules, 21 inputs then 14 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name) VALUES
    ('LINE', 'type', 'Line Type', 'string', 'n/a', '', 'static', FALSE, TRUE, 'Name of the line standard type; if set, it overrides the impedance parameters.', NULL, NULL, 'basic'),
    ('LINE', 'x', 'Series Reactance', 'float', 'Ohm', '0', 'static', FALSE, TRUE, 'Series reactance; must be non-zero for AC branches in linear power flow.', 0, NULL, 'power'),
    ('LINE', 'r', 'Series Resistance', 'float', 'Ohm', '0', 'static', FALSE, TRUE, 'Series resistance; must be non-zero for DC branches in linear power flow.', 0, NULL, 'power'),
    ('LINE', 'g', 'Shunt Conductance', 'float', 'Siemens', '0', 'static', FALSE, TRUE, 'Shunt conductance.', 0, NULL, 'power'),
    ('LINE', 'b', 'Shunt Susceptance', 'float', 'Siemens', '0', 'static', FALSE, TRUE, 'Shunt susceptance.', NULL, NULL, 'power'),
    ('LINE', 's_nom', 'Nominal Apparent Power', 'float', 'MVA', '0', 'static', FALSE, TRUE, 'Limit of apparent power which can pass through the line.', 0, NULL, 'power'),
    ('LINE', 's_nom_mod', 'Nominal Power Module', 'float', 'MVA', '0', 'static', FALSE, TRUE, 'Nominal apparent power of the line module for discrete capacity expansion.', 0, NULL, 'power'),
    ('LINE', 's_nom_extendable', 'Extendable Capacity', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch to allow capacity s_nom to be extended in OPF.', NULL, NULL, 'power'),
    ('LINE', 's_nom_min', 'Min Nominal Power', 'float', 'MVA', '0', 'static', FALSE, TRUE, 'If s_nom is extendable in OPF, set its minimum value.', 0, NULL, 'power'),
    ('LINE', 's_nom_max', 'Max Nominal Power', 'float', 'MVA', 'inf', 'static', FALSE, TRUE, 'If s_nom is extendable in OPF, set its maximum value (e.g. limited by potential).', 0, NULL, 'power'),
    ('LINE', 's_max_pu', 'Max Power Factor', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'The maximum allowed absolute flow per unit of s_nom for the OPF.', 0, 1, 'power'),
    ('LINE', 'capital_cost', 'Capital Cost', 'float', 'currency/MVA', '0', 'static', FALSE, TRUE, 'Fixed period costs of extending s_nom by 1 MVA, including periodized investment costs and periodic fixed O&M costs.', 0, NULL, 'economics'),
    ('LINE', 'active', 'Active', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Whether to consider the component in basic functionality (True) or not (False).', NULL, NULL, 'basic'),
    ('LINE', 'build_year', 'Build Year', 'int', 'year', '0', 'static', FALSE, TRUE, 'Build year of the asset.', 0, 3000, 'economics'),
    ('LINE', 'lifetime', 'Lifetime', 'float', 'years', 'inf', 'static', FALSE, TRUE, 'Lifetime of the asset in years.', 0, NULL, 'economics'),
    ('LINE', 'length', 'Line Length', 'float', 'km', '0', 'static', FALSE, TRUE, 'Length of the connection in km, used for capital costs and impedances.', 0, NULL, 'power'),
    ('LINE', 'carrier', 'Energy Carrier', 'string', 'n/a', '', 'static', FALSE, TRUE, 'Type of current; AC is the only valid value.', NULL, NULL, 'basic'),
    ('LINE', 'terrain_factor', 'Terrain Factor', 'float', 'per unit', '1', 'static', FALSE, TRUE, 'Terrain factor for increasing capital costs.', 0, NULL, 'power'),
    ('LINE', 'num_parallel', 'Number of Parallel Lines', 'float', 'n/a', '1', 'static', FALSE, TRUE, 'Number of parallel lines, used when a line standard type is given.', 1, NULL, 'power'),
    ('LINE', 'v_ang_min', 'Min Voltage Angle Diff', 'float', 'Degrees', '-inf', 'static', FALSE, TRUE, 'Minimum voltage angle difference across the line; placeholder not yet implemented in OPF.', NULL, NULL, 'power'),
    ('LINE', 'v_ang_max', 'Max Voltage Angle Diff', 'float', 'Degrees', 'inf', 'static', FALSE, TRUE, 'Maximum voltage angle difference across the line; placeholder not yet implemented in OPF.', NULL, NULL, 'power'),
    ('LINE', 'p0', 'Active Power Bus0', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at bus0 (positive if the branch is withdrawing power from bus0).', NULL, NULL, 'power'),
    ('LINE', 'p1', 'Active Power Bus1', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at bus1 (positive if the branch is withdrawing power from bus1).', NULL, NULL, 'power'),
    ('LINE', 'q0', 'Reactive Power Bus0', 'float', 'MVar', '0', 'timeseries', FALSE, FALSE, 'Reactive power at bus0 (positive if the branch is withdrawing power from bus0).', NULL, NULL, 'power'),
    ('LINE', 'q1', 'Reactive Power Bus1', 'float', 'MVar', '0', 'timeseries', FALSE, FALSE, 'Reactive power at bus1 (positive if the branch is withdrawing power from bus1).', NULL, NULL, 'power'),
    ('LINE', 's_nom_opt', 'Optimised Apparent Power', 'float', 'MVA', '0', 'static', FALSE, FALSE, 'Optimised capacity for apparent power.', 0, NULL, 'power'),
    ('LINE', 'mu_upper', 'Shadow Price Upper', 'float', 'currency/MVA', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper s_nom limit.', NULL, NULL, 'economics'),
    ('LINE', 'mu_lower', 'Shadow Price Lower', 'float', 'currency/MVA', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower s_nom limit.', NULL, NULL, 'economics'),
    ('LINE', 'sub_network', 'Sub-Network', 'string', 'n/a', 'n/a', 'static', FALSE, FALSE, 'Name of the connected sub-network to which the line belongs.', NULL, NULL, 'other'),
    ('LINE', 'x_pu', 'Per Unit Reactance', 'float', 'per unit', '0', 'static', FALSE, FALSE, 'Per unit series reactance calculated from x and the nominal voltage of bus0.', NULL, NULL, 'power'),
    ('LINE', 'r_pu', 'Per Unit Resistance', 'float', 'per unit', '0', 'static', FALSE, FALSE, 'Per unit series resistance calculated from r and the nominal voltage of bus0.', NULL, NULL, 'power'),
    ('LINE', 'g_pu', 'Per Unit Conductance', 'float', 'per unit', '0', 'static', FALSE, FALSE, 'Per unit shunt conductance calculated from g and the nominal voltage of bus0.', NULL, NULL, 'power'),
    ('LINE', 'b_pu', 'Per Unit Susceptance', 'float', 'per unit', '0', 'static', FALSE, FALSE, 'Per unit shunt susceptance calculated from b and the nominal voltage of bus0.', NULL, NULL, 'power'),
    ('LINE', 'x_pu_eff', 'Effective Per Unit Reactance', 'float', 'per unit', '0', 'static', FALSE, FALSE, 'Effective per unit series reactance for linear power flow.', NULL, NULL, 'power'),
    ('LINE', 'r_pu_eff', 'Effective Per Unit Resistance', 'float', 'per unit', '0', 'static', FALSE, FALSE, 'Effective per unit series resistance for linear power flow.', NULL, NULL, 'power');

-- LINK: 39 rules, 30 inputs then 9 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name) VALUES
    ('LINK', 'type', 'Link Type', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Placeholder for the link type; not yet implemented.', NULL, NULL, 'basic'),
    ('LINK', 'carrier', 'Energy Carrier', 'string', 'n/a', '', 'static', FALSE, TRUE, 'Carrier transported by the link, such as DC, heat or gas.', NULL, NULL, 'basic'),
    ('LINK', 'efficiency', 'Transfer Efficiency', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Efficiency of power transfer from bus0 to bus1.', 0, 1, 'power'),
    ('LINK', 'active', 'Active', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Whether to consider the component in basic functionality (True) or not (False).', NULL, NULL, 'basic'),
    ('LINK', 'build_year', 'Build Year', 'int', 'year', '0', 'static', FALSE, TRUE, 'Build year of the asset.', 0, 3000, 'economics'),
    ('LINK', 'lifetime', 'Lifetime', 'float', 'years', 'inf', 'static', FALSE, TRUE, 'Lifetime of the asset in years.', 0, NULL, 'economics'),
    ('LINK', 'p_nom', 'Nominal Power', 'float', 'MW', '0', 'static', FALSE, TRUE, 'Nominal power for limits in OPF.', 0, NULL, 'power'),
    ('LINK', 'p_nom_mod', 'Nominal Power Module', 'float', 'MW', '0', 'static', FALSE, TRUE, 'Nominal power of the module for discrete capacity expansion.', 0, NULL, 'power'),
    ('LINK', 'p_nom_extendable', 'Extendable Capacity', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch to allow capacity p_nom to be extended in OPF.', NULL, NULL, 'power'),
    ('LINK', 'p_nom_min', 'Min Nominal Power', 'float', 'MW', '0', 'static', FALSE, TRUE, 'If p_nom is extendable in OPF, set its minimum value.', 0, NULL, 'power'),
    ('LINK', 'p_nom_max', 'Max Nominal Power', 'float', 'MW', 'inf', 'static', FALSE, TRUE, 'If p_nom is extendable in OPF, set its maximum value (e.g. limited by technical potential).', 0, NULL, 'power'),
    ('LINK', 'p_set', 'Power Setpoint', 'float', 'MW', '0', 'static_or_timeseries', FALSE, TRUE, 'The dispatch set point for p0 of the link in PF.', NULL, NULL, 'power'),
    ('LINK', 'p_min_pu', 'Min Capacity Factor', 'float', 'per unit of p_nom', '0', 'static_or_timeseries', FALSE, TRUE, 'Minimal dispatch (can also be negative) per unit of p_nom for the link in OPF.', NULL, NULL, 'power'),
    ('LINK', 'p_max_pu', 'Max Capacity Factor', 'float', 'per unit of p_nom', '1', 'static_or_timeseries', FALSE, TRUE, 'Maximal dispatch (can also be negative) per unit of p_nom for the link in OPF.', NULL, NULL, 'power'),
    ('LINK', 'capital_cost', 'Capital Cost', 'float', 'currency/MW', '0', 'static', FALSE, TRUE, 'Fixed period costs of extending p_nom by 1 MW, including periodized investment costs and periodic fixed O&M costs.', 0, NULL, 'economics'),
    ('LINK', 'marginal_cost', 'Marginal Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Marginal cost of transferring 1 MWh (before efficiency losses) from bus0 to bus1.', 0, NULL, 'economics'),
    ('LINK', 'marginal_cost_quadratic', 'Quadratic Marginal Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Quadratic marginal cost of transferring 1 MWh from bus0 to bus1.', 0, NULL, 'economics'),
    ('LINK', 'stand_by_cost', 'Stand-by Cost', 'float', 'currency/h', '0', 'static_or_timeseries', FALSE, TRUE, 'Stand-by cost for operating the component at null power output. Only read if committable is True.', 0, NULL, 'control'),
    ('LINK', 'length', 'Link Length', 'float', 'km', '0', 'static', FALSE, TRUE, 'Length of the link in km, used for capital costs.', 0, NULL, 'power'),
    ('LINK', 'terrain_factor', 'Terrain Factor', 'float', 'per unit', '1', 'static', FALSE, TRUE, 'Terrain factor for increasing capital costs.', 0, NULL, 'power'),
    ('LINK', 'committable', 'Committable', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Use unit commitment (only possible if p_nom is not extendable).', NULL, NULL, 'control'),
    ('LINK', 'start_up_cost', 'Start-up Cost', 'float', 'currency', '0', 'static', FALSE, TRUE, 'Cost to start up the component. Only read if committable is True.', 0, NULL, 'control'),
    ('LINK', 'shut_down_cost', 'Shutdown Cost', 'float', 'currency', '0', 'static', FALSE, TRUE, 'Cost to shut down the component. Only read if committable is True.', 0, NULL, 'control'),
    ('LINK', 'min_up_time', 'Min Up Time', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Minimum number of snapshots for status to be 1. Only read if committable is True.', 0, NULL, 'control'),
    ('LINK', 'min_down_time', 'Min Down Time', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Minimum number of snapshots for status to be 0. Only read if committable is True.', 0, NULL, 'control'),
    ('LINK', 'up_time_before', 'Up Time Before', 'int', 'snapshots', '1', 'static', FALSE, TRUE, 'Number of snapshots that the component was online before network.snapshots start. Only read if committable is True.', 0, NULL, 'control'),
    ('LINK', 'down_time_before', 'Down Time Before', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Number of snapshots that the component was offline before network.snapshots start. Only read if committable is True.', 0, NULL, 'control'),
    ('LINK', 'ramp_limit_up', 'Ramp Up Limit', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Maximum active power increase from one snapshot to the next, per unit of the nominal power.', NULL, NULL, 'control'),
    ('LINK', 'ramp_limit_down', 'Ramp Down Limit', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Maximum active power decrease from one snapshot to the next, per unit of the nominal power.', NULL, NULL, 'control'),
    ('LINK', 'ramp_limit_start_up', 'Ramp Up at Start', 'float', 'per unit', '1', 'static', FALSE, TRUE, 'Maximum active power increase at start up, per unit of the nominal power. Only read if committable is True.', NULL, NULL, 'control'),
    ('LINK', 'p0', 'Active Power Bus0', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at bus0 (positive if the link is withdrawing power from bus0).', NULL, NULL, 'power'),
    ('LINK', 'p1', 'Active Power Bus1', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at bus1 (positive if the link is withdrawing power from bus1).', NULL, NULL, 'power'),
    ('LINK', 'p_nom_opt', 'Optimised Nominal Power', 'float', 'MW', '0', 'static', FALSE, FALSE, 'Optimised nominal power.', 0, NULL, 'power'),
    ('LINK', 'status', 'Status', 'float', 'n/a', '1', 'timeseries', FALSE, FALSE, 'Status (1 is on, 0 is off). Only outputted if committable is True.', NULL, NULL, 'control'),
    ('LINK', 'mu_upper', 'Shadow Price Upper', 'float', 'currency/MW', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper p_max_pu limit.', NULL, NULL, 'economics'),
    ('LINK', 'mu_lower', 'Shadow Price Lower', 'float', 'currency/MW', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower p_min_pu limit.', NULL, NULL, 'economics'),
    ('LINK', 'mu_p_set', 'Shadow Price P Set', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the fixed power generation p_set.', NULL, NULL, 'economics'),
    ('LINK', 'mu_ramp_limit_up', 'Shadow Price Ramp Up', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper ramp limit.', NULL, NULL, 'economics'),
    ('LINK', 'mu_ramp_limit_down', 'Shadow Price Ramp Down', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower ramp limit.', NULL, NULL, 'economics');

-- UNMET_LOAD: 38 rules, 29 inputs then 9 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name) VALUES
    ('UNMET_LOAD', 'control', 'Control Strategy', 'string', 'n/a', 'PQ', 'static', FALSE, TRUE, 'P,Q,V control strategy for power flow: PQ, PV or Slack.', NULL, NULL, 'control'),
    ('UNMET_LOAD', 'type', 'Unmet Load Type', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Placeholder for the unmet load type; not yet implemented.', NULL, NULL, 'basic'),
    ('UNMET_LOAD', 'p_nom', 'Nominal Power', 'float', 'MW', '10000000', 'static', FALSE, TRUE, 'Nominal power for limits in OPF. Set very high for unmet load.', 0, NULL, 'power'),
    ('UNMET_LOAD', 'p_nom_extendable', 'Extendable Capacity', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch to allow capacity p_nom to be extended in OPF.', NULL, NULL, 'power'),
    ('UNMET_LOAD', 'p_nom_min', 'Min Nominal Power', 'float', 'MW', '0', 'static', FALSE, TRUE, 'If p_nom is extendable in OPF, set its minimum value.', 0, NULL, 'power'),
    ('UNMET_LOAD', 'p_nom_max', 'Max Nominal Power', 'float', 'MW', 'inf', 'static', FALSE, TRUE, 'If p_nom is extendable in OPF, set its maximum value (e.g. limited by technical potential).', 0, NULL, 'power'),
    ('UNMET_LOAD', 'p_min_pu', 'Min Capacity Factor', 'float', 'per unit', '0', 'static_or_timeseries', FALSE, TRUE, 'The minimum output for each snapshot per unit of p_nom for the OPF.', 0, 1, 'power'),
    ('UNMET_LOAD', 'p_max_pu', 'Max Capacity Factor', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'The maximum output for each snapshot per unit of p_nom for the OPF.', 0, 1, 'power'),
    ('UNMET_LOAD', 'p_set', 'Active Power Setpoint', 'float', 'MW', '0', 'static_or_timeseries', FALSE, TRUE, 'Active power set point (for PF).', NULL, NULL, 'power'),
    ('UNMET_LOAD', 'q_set', 'Reactive Power Setpoint', 'float', 'MVar', '0', 'static_or_timeseries', FALSE, TRUE, 'Reactive power set point (for PF).', NULL, NULL, 'power'),
    ('UNMET_LOAD', 'sign', 'Power Sign', 'float', 'n/a', '1', 'static', FALSE, TRUE, 'Power sign: 1, as unmet load is supplied like generation.', NULL, NULL, 'power'),
    ('UNMET_LOAD', 'carrier', 'Energy Carrier', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Carrier of the unmet load, usually that of its bus.', NULL, NULL, 'basic'),
    ('UNMET_LOAD', 'marginal_cost', 'Marginal Cost (Penalty)', 'float', 'currency/MWh', '100000000', 'static_or_timeseries', FALSE, TRUE, 'Marginal cost of production of 1 MWh. Set very high for unmet load penalty.', 0, NULL, 'economics'),
    ('UNMET_LOAD', 'build_year', 'Build Year', 'int', 'year', '0', 'static', FALSE, TRUE, 'Build year of the asset.', NULL, NULL, 'economics'),
    ('UNMET_LOAD', 'lifetime', 'Lifetime', 'float', 'years', 'inf', 'static', FALSE, TRUE, 'Lifetime of the asset in years.', 0, NULL, 'economics'),
    ('UNMET_LOAD', 'capital_cost', 'Capital Cost', 'float', 'currency/MW', '0', 'static_or_timeseries', FALSE, TRUE, 'Fixed period costs of extending p_nom by 1 MW; normally zero for unmet load.', 0, NULL, 'economics'),
    ('UNMET_LOAD', 'efficiency', 'Efficiency', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Ratio between primary energy and electrical energy; normally 1 for unmet load.', NULL, NULL, 'power'),
    ('UNMET_LOAD', 'committable', 'Committable', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Use unit commitment (only possible if p_nom is not extendable).', NULL, NULL, 'control'),
    ('UNMET_LOAD', 'start_up_cost', 'Start-up Cost', 'float', 'currency', '0', 'static', FALSE, TRUE, 'Cost to start up the component. Only read if committable is True.', 0, NULL, 'control'),
    ('UNMET_LOAD', 'shut_down_cost', 'Shutdown Cost', 'float', 'currency', '0', 'static', FALSE, TRUE, 'Cost to shut down the component. Only read if committable is True.', 0, NULL, 'control'),
    ('UNMET_LOAD', 'min_up_time', 'Min Up Time', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Minimum number of snapshots for status to be 1. Only read if committable is True.', 0, NULL, 'control'),
    ('UNMET_LOAD', 'min_down_time', 'Min Down Time', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Minimum number of snapshots for status to be 0. Only read if committable is True.', 0, NULL, 'control'),
    ('UNMET_LOAD', 'up_time_before', 'Up Time Before', 'int', 'snapshots', '1', 'static', FALSE, TRUE, 'Number of snapshots that the component was online before network.snapshots start. Only read if committable is True.', 0, NULL, 'control'),
    ('UNMET_LOAD', 'down_time_before', 'Down Time Before', 'int', 'snapshots', '0', 'static', FALSE, TRUE, 'Number of snapshots that the component was offline before network.snapshots start. Only read if committable is True.', 0, NULL, 'control'),
    ('UNMET_LOAD', 'ramp_limit_up', 'Ramp Up Limit', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Maximum active power increase from one snapshot to the next, per unit of the nominal power.', NULL, NULL, 'control'),
    ('UNMET_LOAD', 'ramp_limit_down', 'Ramp Down Limit', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Maximum active power decrease from one snapshot to the next, per unit of the nominal power.', NULL, NULL, 'control'),
    ('UNMET_LOAD', 'ramp_limit_start_up', 'Ramp Up at Start', 'float', 'per unit', '1', 'static', FALSE, TRUE, 'Maximum active power increase at start up, per unit of the nominal power. Only read if committable is True.', NULL, NULL, 'control'),
    ('UNMET_LOAD', 'ramp_limit_shut_down', 'Ramp Down at Shutdown', 'float', 'per unit', '1', 'static', FALSE, TRUE, 'Maximum active power decrease at shut down, per unit of the nominal power. Only read if committable is True.', NULL, NULL, 'control'),
    ('UNMET_LOAD', 'active', 'Active', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Switch to enable/disable this unmet load component.', NULL, NULL, 'basic'),
    ('UNMET_LOAD', 'p', 'Active Power', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power supplied as unmet load (positive if supplying the bus).', NULL, NULL, 'power'),
    ('UNMET_LOAD', 'q', 'Reactive Power', 'float', 'MVar', '0', 'timeseries', FALSE, FALSE, 'Reactive power supplied as unmet load (positive if supplying the bus).', NULL, NULL, 'power'),
    ('UNMET_LOAD', 'p_nom_opt', 'Optimised Nominal Power', 'float', 'MW', '0', 'static', FALSE, FALSE, 'Optimised nominal power.', 0, NULL, 'power'),
    ('UNMET_LOAD', 'status', 'Status', 'float', 'n/a', '1', 'timeseries', FALSE, FALSE, 'Status (1 is on, 0 is off). Only outputted if committable is True.', NULL, NULL, 'control'),
    ('UNMET_LOAD', 'mu_upper', 'Shadow Price Upper', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper power limit.', NULL, NULL, 'economics'),
    ('UNMET_LOAD', 'mu_lower', 'Shadow Price Lower', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower power limit.', NULL, NULL, 'economics'),
    ('UNMET_LOAD', 'mu_p_set', 'Shadow Price P Set', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the fixed power generation p_set.', NULL, NULL, 'economics'),
    ('UNMET_LOAD', 'mu_ramp_limit_up', 'Shadow Price Ramp Up', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper ramp limit.', NULL, NULL, 'economics'),
    ('UNMET_LOAD', 'mu_ramp_limit_down', 'Shadow Price Ramp Down', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower ramp limit.', NULL, NULL, 'economics');

-- STORAGE_UNIT: 43 rules, 31 inputs then 12 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name) VALUES
    ('STORAGE_UNIT', 'control', 'Control Strategy', 'string', 'n/a', 'PQ', 'static', FALSE, TRUE, 'P,Q,V control strategy for power flow: PQ, PV or Slack.', NULL, NULL, 'control'),
    ('STORAGE_UNIT', 'type', 'Storage Unit Type', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Placeholder for the storage unit type; not yet implemented.', NULL, NULL, 'basic'),
    ('STORAGE_UNIT', 'p_nom', 'Nominal Power', 'float', 'MW', '0', 'static', FALSE, TRUE, 'Nominal power for limits in OPF.', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'p_nom_mod', 'Nominal Power Module', 'float', 'MW', '0', 'static', FALSE, TRUE, 'Nominal power of the module for discrete capacity expansion.', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'p_nom_extendable', 'Extendable Capacity', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch to allow capacity p_nom to be extended in OPF.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'p_nom_min', 'Min Nominal Power', 'float', 'MW', '0', 'static', FALSE, TRUE, 'If p_nom is extendable in OPF, set its minimum value.', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'p_nom_max', 'Max Nominal Power', 'float', 'MW', 'inf', 'static', FALSE, TRUE, 'If p_nom is extendable in OPF, set its maximum value (e.g. limited by technical potential).', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'p_min_pu', 'Min Capacity Factor', 'float', 'per unit', '-1', 'static_or_timeseries', FALSE, TRUE, 'The minimum output for each snapshot per unit of p_nom for the OPF (negative sign implies storing mode withdrawing power from the bus).', -1, 1, 'power'),
    ('STORAGE_UNIT', 'p_max_pu', 'Max Capacity Factor', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'The maximum output for each snapshot per unit of p_nom for the OPF.', -1, 1, 'power'),
    ('STORAGE_UNIT', 'p_set', 'Active Power Setpoint', 'float', 'MW', '0', 'static_or_timeseries', FALSE, TRUE, 'Active power set point (for PF).', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'q_set', 'Reactive Power Setpoint', 'float', 'MVar', '0', 'static_or_timeseries', FALSE, TRUE, 'Reactive power set point (for PF).', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'sign', 'Power Sign', 'float', 'n/a', '1', 'static', FALSE, TRUE, 'Power sign: 1 for dispatch to the bus.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'carrier', 'Energy Carrier', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Prime mover energy carrier (e.g. battery, hydro); required for global constraints on primary energy.', NULL, NULL, 'basic'),
    ('STORAGE_UNIT', 'spill_cost', 'Spill Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Cost of spilling 1 MWh.', 0, NULL, 'economics'),
    ('STORAGE_UNIT', 'marginal_cost', 'Marginal Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Marginal cost of production of 1 MWh.', 0, NULL, 'economics'),
    ('STORAGE_UNIT', 'marginal_cost_quadratic', 'Quadratic Marginal Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Quadratic marginal cost of production of 1 MWh.', 0, NULL, 'economics'),
    ('STORAGE_UNIT', 'marginal_cost_storage', 'Storage Marginal Cost', 'float', 'currency/MWh/h', '0', 'static_or_timeseries', FALSE, TRUE, 'Marginal cost of energy storage of 1 MWh for one hour.', 0, NULL, 'economics'),
    ('STORAGE_UNIT', 'capital_cost', 'Capital Cost', 'float', 'currency/MW', '0', 'static', FALSE, TRUE, 'Fixed period costs of extending p_nom by 1 MW, including periodized investment costs and periodic fixed O&M costs.', 0, NULL, 'economics'),
    ('STORAGE_UNIT', 'active', 'Active', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Whether to consider the component in basic functionality (True) or not (False).', NULL, NULL, 'basic'),
    ('STORAGE_UNIT', 'build_year', 'Build Year', 'int', 'year', '0', 'static', FALSE, TRUE, 'Build year of the asset.', 0, 3000, 'economics'),
    ('STORAGE_UNIT', 'lifetime', 'Lifetime', 'float', 'years', 'inf', 'static', FALSE, TRUE, 'Lifetime of the asset in years.', 0, NULL, 'economics'),
    ('STORAGE_UNIT', 'state_of_charge_initial', 'Initial State of Charge', 'float', 'MWh', '0', 'static', FALSE, TRUE, 'State of charge before the snapshots in the OPF.', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'state_of_charge_initial_per_period', 'Initial SOC per Period', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch: if True, the state of charge at the beginning of each investment period is set to state_of_charge_initial.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'state_of_charge_set', 'State of Charge Setpoint', 'float', 'MWh', '1', 'static_or_timeseries', FALSE, TRUE, 'State of charge set points for snapshots in the OPF.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'cyclic_state_of_charge', 'Cyclic State of Charge', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch: if True, then state_of_charge_initial is ignored and the initial state of charge is set to the final state of charge for the group of snapshots in the OPF.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'cyclic_state_of_charge_per_period', 'Cyclic SOC per Period', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Switch: if True, the cyclic constraints are applied to each investment period separately.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'max_hours', 'Max Storage Hours', 'float', 'hours', '1', 'static', FALSE, TRUE, 'Maximum state of charge capacity in terms of hours at full output capacity p_nom.', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'efficiency_store', 'Storage Efficiency', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Efficiency of storage on the way into the storage.', 0, 1, 'power'),
    ('STORAGE_UNIT', 'efficiency_dispatch', 'Dispatch Efficiency', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Efficiency of storage on the way out of the storage.', 0, 1, 'power'),
    ('STORAGE_UNIT', 'standing_loss', 'Standing Loss', 'float', 'per unit', '0', 'static_or_timeseries', FALSE, TRUE, 'Losses per hour to state of charge.', 0, 1, 'power'),
    ('STORAGE_UNIT', 'inflow', 'Inflow', 'float', 'MW', '0', 'static_or_timeseries', FALSE, TRUE, 'Inflow to the state of charge, e.g. due to river inflow in hydro reservoir.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'p', 'Active Power', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at the bus (positive if net generation).', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'q', 'Reactive Power', 'float', 'MVar', '0', 'timeseries', FALSE, FALSE, 'Reactive power at the bus (positive if net generation).', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'state_of_charge', 'State of Charge', 'float', 'MWh', '0', 'timeseries', FALSE, FALSE, 'State of charge as calculated by the OPF.', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'p_nom_opt', 'Optimised Nominal Power', 'float', 'MW', '0', 'static', FALSE, FALSE, 'Optimised nominal power.', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'spill', 'Spill', 'float', 'MWh', '0', 'timeseries', FALSE, FALSE, 'Spillage for each snapshot.', 0, NULL, 'power'),
    ('STORAGE_UNIT', 'status', 'Status', 'float', 'n/a', '1', 'timeseries', FALSE, FALSE, 'Status (1 is on, 0 is off). Only outputted if committable is True.', NULL, NULL, 'control'),
    ('STORAGE_UNIT', 'mu_upper', 'Shadow Price Upper', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper p_nom limit.', NULL, NULL, 'economics'),
    ('STORAGE_UNIT', 'mu_lower', 'Shadow Price Lower', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower p_nom limit.', NULL, NULL, 'economics'),
    ('STORAGE_UNIT', 'p_dispatch', 'Active Power Dispatch', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power dispatch at the bus.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'p_store', 'Active Power Charging', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power charging at the bus.', NULL, NULL, 'power'),
    ('STORAGE_UNIT', 'mu_state_of_charge_set', 'Shadow Price SOC Set', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the fixed state of charge state_of_charge_set.', NULL, NULL, 'economics'),
    ('STORAGE_UNIT', 'mu_energy_balance', 'Shadow Price Energy Balance', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the storage consistency equations.', NULL, NULL, 'economics');

-- STORE: 29 rules, 23 inputs then 6 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name) VALUES
    ('STORE', 'type', 'Store Type', 'string', 'n/a', 'n/a', 'static', FALSE, TRUE, 'Placeholder for the store type; not yet implemented.', NULL, NULL, 'basic'),
    ('STORE', 'carrier', 'Energy Carrier', 'string', 'n/a', '', 'static', FALSE, TRUE, 'Carrier of the store, such as heat, hydrogen or battery.', NULL, NULL, 'basic'),
    ('STORE', 'e_nom', 'Nominal Energy Capacity', 'float', 'MWh', '0', 'static', FALSE, TRUE, 'Nominal energy capacity.', 0, NULL, 'power'),
    ('STORE', 'e_nom_mod', 'Nominal Energy Module', 'float', 'MWh', '0', 'static', FALSE, TRUE, 'Nominal energy capacity of the store module for discrete capacity expansion.', 0, NULL, 'power'),
    ('STORE', 'e_nom_extendable', 'Extendable Energy Capacity', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch to allow capacity e_nom to be extended in OPF.', NULL, NULL, 'power'),
    ('STORE', 'e_nom_min', 'Min Energy Capacity', 'float', 'MWh', '0', 'static', FALSE, TRUE, 'If e_nom is extendable in OPF, set its minimum value.', 0, NULL, 'power'),
    ('STORE', 'e_nom_max', 'Max Energy Capacity', 'float', 'MWh', 'inf', 'static', FALSE, TRUE, 'If e_nom is extendable in OPF, set its maximum value (e.g. limited by technical potential).', 0, NULL, 'power'),
    ('STORE', 'e_min_pu', 'Min Energy Factor', 'float', 'per unit', '0', 'static_or_timeseries', FALSE, TRUE, 'Minimal value of e relative to e_nom for the OPF.', 0, 1, 'power'),
    ('STORE', 'e_max_pu', 'Max Energy Factor', 'float', 'per unit', '1', 'static_or_timeseries', FALSE, TRUE, 'Maximal value of e relative to e_nom for the OPF.', 0, 1, 'power'),
    ('STORE', 'e_initial', 'Initial Energy', 'float', 'MWh', '0', 'static', FALSE, TRUE, 'Energy before the snapshots in the OPF.', 0, NULL, 'power'),
    ('STORE', 'e_initial_per_period', 'Initial Energy per Period', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch: if True, the energy at the beginning of each investment period is set to e_initial.', NULL, NULL, 'power'),
    ('STORE', 'e_cyclic', 'Cyclic Energy', 'boolean', 'n/a', 'False', 'static', FALSE, TRUE, 'Switch: if True, then e_initial is ignored and the initial energy is set to the final energy for the group of snapshots in the OPF.', NULL, NULL, 'power'),
    ('STORE', 'e_cyclic_per_period', 'Cyclic Energy per Period', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Switch: if True, the cyclic constraints are applied to each investment period separately.', NULL, NULL, 'power'),
    ('STORE', 'p_set', 'Active Power Setpoint', 'float', 'MW', '0', 'static_or_timeseries', FALSE, TRUE, 'Active power set point (for PF).', NULL, NULL, 'power'),
    ('STORE', 'q_set', 'Reactive Power Setpoint', 'float', 'MVar', '0', 'static_or_timeseries', FALSE, TRUE, 'Reactive power set point (for PF).', NULL, NULL, 'power'),
    ('STORE', 'sign', 'Power Sign', 'float', 'n/a', '1', 'static', FALSE, TRUE, 'Power sign: 1 for withdrawal from the store to the bus.', NULL, NULL, 'power'),
    ('STORE', 'marginal_cost', 'Marginal Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Marginal cost applied to both charging and discharging of 1 MWh.', 0, NULL, 'economics'),
    ('STORE', 'marginal_cost_quadratic', 'Quadratic Marginal Cost', 'float', 'currency/MWh', '0', 'static_or_timeseries', FALSE, TRUE, 'Quadratic marginal cost of production of 1 MWh.', 0, NULL, 'economics'),
    ('STORE', 'marginal_cost_storage', 'Storage Marginal Cost', 'float', 'currency/MWh/h', '0', 'static_or_timeseries', FALSE, TRUE, 'Marginal cost of energy storage of 1 MWh for one hour.', 0, NULL, 'economics'),
    ('STORE', 'capital_cost', 'Capital Cost', 'float', 'currency/MWh', '0', 'static', FALSE, TRUE, 'Fixed period costs of extending e_nom by 1 MWh, including periodized investment costs and periodic fixed O&M costs.', 0, NULL, 'economics'),
    ('STORE', 'standing_loss', 'Standing Loss', 'float', 'per unit', '0', 'static_or_timeseries', FALSE, TRUE, 'Losses per hour to energy.', 0, 1, 'power'),
    ('STORE', 'active', 'Active', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Whether to consider the component in basic functionality (True) or not (False).', NULL, NULL, 'basic'),
    ('STORE', 'build_year', 'Build Year', 'int', 'year', '0', 'static', FALSE, TRUE, 'Build year of the asset.', 0, 3000, 'economics'),
    ('STORE', 'p', 'Active Power', 'float', 'MW', '0', 'timeseries', FALSE, FALSE, 'Active power at the bus (positive if the store is dispatching to the bus).', NULL, NULL, 'power'),
    ('STORE', 'q', 'Reactive Power', 'float', 'MVar', '0', 'timeseries', FALSE, FALSE, 'Reactive power at the bus (positive if the store is dispatching to the bus).', NULL, NULL, 'power'),
    ('STORE', 'e', 'Energy', 'float', 'MWh', '0', 'timeseries', FALSE, FALSE, 'Energy as calculated by the OPF.', 0, NULL, 'power'),
    ('STORE', 'e_nom_opt', 'Optimised Energy Capacity', 'float', 'MWh', '0', 'static', FALSE, FALSE, 'Optimised nominal energy capacity.', 0, NULL, 'power'),
    ('STORE', 'mu_upper', 'Shadow Price Upper', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the upper e_nom limit.', NULL, NULL, 'economics'),
    ('STORE', 'mu_lower', 'Shadow Price Lower', 'float', 'currency/MWh', '0', 'timeseries', FALSE, FALSE, 'Shadow price of the lower e_nom limit.', NULL, NULL, 'economics');

-- CONSTRAINT: 4 rules, 4 inputs then 0 outputs.
INSERT INTO attribute_validation_rules (component_type, attribute_name, display_name, data_type, unit, default_value, allowed_storage_types, is_required, is_input, description, min_value, max_value, group_name) VALUES
    ('CONSTRAINT', 'constraint_code', 'Constraint Code', 'string', 'n/a', '', 'static', TRUE, TRUE, 'Python code block defining constraint logic', NULL, NULL, 'basic'),
    ('CONSTRAINT', 'description', 'Description', 'string', 'n/a', '', 'static', FALSE, TRUE, 'Human-readable description of the constraint', NULL, NULL, 'basic'),
    ('CONSTRAINT', 'is_active', 'Is Active', 'boolean', 'n/a', 'True', 'static', FALSE, TRUE, 'Whether constraint is active and should be applied', NULL, NULL, 'basic'),
    ('CONSTRAINT', 'priority', 'Priority', 'int', 'n/a', '0', 'static', FALSE, TRUE, 'Execution priority (lower numbers execute first)', NULL, NULL, 'basic');

-- Buses may only use the AC, DC, heat or gas carrier of their own network.
CREATE TRIGGER validate_bus_carrier
    BEFORE INSERT ON components
    FOR EACH ROW
    WHEN NEW.component_type = 'BUS' AND NEW.carrier_id IS NOT NULL
BEGIN
    SELECT CASE
        WHEN NOT EXISTS (
            SELECT 1 FROM carriers
            WHERE id = NEW.carrier_id
              AND name IN ('AC', 'DC', 'heat', 'gas')
              AND network_id = NEW.network_id
        )
        THEN RAISE(ABORT, 'Buses can only use AC, DC, heat, or gas carriers')
    END;
END;

CREATE TRIGGER validate_bus_carrier_update
    BEFORE UPDATE OF carrier_id ON components
    FOR EACH ROW
    WHEN NEW.component_type = 'BUS' AND NEW.carrier_id IS NOT NULL AND NEW.carrier_id IS NOT OLD.carrier_id
BEGIN
    SELECT CASE
        WHEN NOT EXISTS (
            SELECT 1 FROM carriers
            WHERE id = NEW.carrier_id
              AND name IN ('AC', 'DC', 'heat', 'gas')
              AND network_id = NEW.network_id
        )
        THEN RAISE(ABORT, 'Buses can only use AC, DC, heat, or gas carriers')
    END;
END;

-- Lines may only use the AC carrier of their own network.
CREATE TRIGGER validate_line_carrier
    BEFORE INSERT ON components
    FOR EACH ROW
    WHEN NEW.component_type = 'LINE' AND NEW.carrier_id IS NOT NULL
BEGIN
    SELECT CASE
        WHEN NOT EXISTS (
            SELECT 1 FROM carriers
            WHERE id = NEW.carrier_id
              AND name = 'AC'
              AND network_id = NEW.network_id
        )
        THEN RAISE(ABORT, 'Lines can only use AC carriers')
    END;
END;

CREATE TRIGGER validate_line_carrier_update
    BEFORE UPDATE OF carrier_id ON components
    FOR EACH ROW
    WHEN NEW.component_type = 'LINE' AND NEW.carrier_id IS NOT NULL AND NEW.carrier_id IS NOT OLD.carrier_id
BEGIN
    SELECT CASE
        WHEN NOT EXISTS (
            SELECT 1 FROM carriers
            WHERE id = NEW.carrier_id
              AND name = 'AC'
              AND network_id = NEW.network_id
        )
        THEN RAISE(ABORT, 'Lines can only use AC carriers')
    END;
END;

-- The version of this rule set (core_schema.sql wrote 2.4.0).
UPDATE system_metadata
SET value = '2.2.0', updated_at = CURRENT_TIMESTAMP
WHERE key = 'schema_version';

INSERT OR REPLACE INTO system_metadata (key, value, description)
VALUES ('validation_rules_version', '2.2.0', 'PyPSA validation rules version');

INSERT OR REPLACE INTO system_metadata (key, value, description)
VALUES ('validation_rules_count', (SELECT COUNT(*) FROM attribute_validation_rules), 'Total number of validation rules');

PRAGMA user_version = 3;
