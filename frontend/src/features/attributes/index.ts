// The attribute model, the in-place attribute cell and the field editors,
// shared by the asset viewer, the component form and the tables.
export * from './model';
export { saveComponentField, structuralField, rulesByName, type SaveContext } from './save';
export { AttributeCell, InputsOutputsSwitch, type AttributeCellProps } from './AttributeCell';
export { ScenarioCountsProvider, useScenarioCount } from './scenarioCounts';
export { EditableCell, type EditableCellProps, type CellTableMeta, type ConstraintInitialData } from './EditableCell';
export {
  InlineTextField,
  IdSelectField,
  OptionSelectField,
  CheckboxField,
  renderFieldEditor,
  type FieldSave,
  type IdOption,
} from './fieldEditors';
