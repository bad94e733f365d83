-- @name MAIN000.GetDatabaseSettings
-- @db common
-- @run query
SELECT * FROM vcServices WHERE Suite = 'VELTRIX' AND SvrName = 'KWPSVR'

-- @name DataCMN.HeartbeatTimerTimer
-- @db common
-- @run query
SELECT 1 AS Heartbeat

-- @name SysFuncGlobal.sfg_GetServerDate
-- @db common
-- @run query
SELECT current_timestamp as SDate

-- @name SysLoadCommon.slc_GetEXETitle
-- @db common
-- @run query
SELECT [DisplayName] FROM vcMainMenu WITH (NOLOCK) 
 WHERE [PgmName] = 'vtxKWP'

-- @name SysFuncGlobal.sg_CheckEXEVersion.1
-- @db common
-- @run query
SELECT [Version], [Description]  FROM vcVersions WITH (NOLOCK) WHERE [Suite] = 'VELTRIX' AND [PgmName] = 'vtxKWP'

-- @name SysFuncGlobal.sg_CheckEXEVersion.2
-- @db common
-- @run batch
INSERT INTO vcVersions ( [Suite], [PgmName], [Description], [Version], [LastUpd], [LastPCName]    ) VALUES ( 'VELTRIX','vtxKWP','Remote Trade Desk','2.05.13','2026/12/17','WKS-SALES01') ;

-- @name TfrmCMN010.UpdateVersion
-- @db common
-- @run batch
UPDATE vcVersions SET [Version] = '2.05.14',[LastPCName] = 'WKS-SALES01',[Lastupd] = '2026/12/17' WHERE [Suite] = 'VELTRIX' AND [PgmName] = 'vtxKWP' ;
