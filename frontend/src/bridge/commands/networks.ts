// Networks, their time axis, configuration and notes.
import type * as G from './generated';
import type { NetworkConfigValues, NetworkParamType } from './records';
import type { Refine, Refined } from './refine';

export interface NetworkCommands {
  /** Described natively as JSON of its own form. */
  get_network_config: Refined<'get_network_config', { result: NetworkConfigValues }>;
  set_network_config: Refined<
    'set_network_config',
    { args: { request: Refine<G.SetNetworkConfigRequest, { param_type: NetworkParamType }> } }
  >;
}
