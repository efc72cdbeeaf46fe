export { invoke, shellInternals } from './bridge';
export type { InvokeArgs, InvokeOptions, ShellErrorText, ShellInternals } from './bridge';
export { Channel } from './Channel';
export type { ChannelDelivery } from './Channel';
export { SqlConnection } from './SqlConnection';
export type { ExecuteResult, SqlValue } from './SqlConnection';
