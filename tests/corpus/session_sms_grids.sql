-- @name SysComms.syssms_GetTxTp
-- @db company
-- @run query
SELECT * FROM SysTxanSMS WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [Branch] = '001'
 AND [TxTp] = 'POSEMP'
 AND [MsgType] <> 'O'

-- @name SysComms.syssms_GetUsers
-- @db company
-- @run query
SELECT T0.*, T1.CellNo 
 FROM SysUserSMS T0 WITH (NOLOCK) 
 INNER JOIN SysUser T1 WITH (NOLOCK) ON T1.UserCode = T0.UserCode 
 WHERE T0.CO = '01'
 AND T0.Branch = '001'
 AND T0.TxTp = 'POSEMP'
 AND T0.MsgType = 'U'
 AND T1.CellNo <> ''

-- @name SysComms.syssms_SendToDebtorContacts
-- @db company
-- @run query
SELECT Account, Title, Name, Surname, CellPhone, Status 
 FROM DEBContacts WITH (NOLOCK) 
 WHERE CO = '01'
 AND Branch = '001'
 AND Account = 'ACC001'
 AND SMSTxans = 'Y'
 ORDER BY PrtySeq 

-- @name SysComms.syssms_SendOTPToDebtorContacts
-- @db company
-- @run query
SELECT Account, Title, Name, Surname, CellPhone, Status 
 FROM DEBContacts WITH (NOLOCK) 
 WHERE CO = '01'
 AND Branch = '001'
 AND Account = 'ACC001'
 AND SMSOTP = 'Y'
 ORDER BY PrtySeq 

-- @name SysLogIn.sli_Process_Birthday_SMSs.1
-- @db company
-- @run query
SELECT T0.[EmplNo], T0.[EmplName], T0.[BirthDate], T0.[IDNo], T0.[Telephone], T0.[CellPhone], 
 COUNT(T1.[EmplNo]) AS SMSSent 
 FROM EMPMaster T0 WITH (NOLOCK) 
 LEFT OUTER JOIN EMPTxans T1 WITH (NOLOCK) 
 ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch] AND T1.[EmplNo] = T0.[EmplNo] 
 AND T1.[TranDate] = '2026/12/17' AND T1.[TxTp] = 'POSEMP'
 WHERE T0.[CO] = '01' AND T0.[Branch] = '001'
 AND SUBSTRING(T0.[BirthDate], 6, 5) = SUBSTRING('2026/12/17', 6, 5) 
 GROUP BY T0.[EmplNo], T0.[EmplName], T0.[BirthDate], T0.[IDNo], T0.[Telephone], T0.[CellPhone] 
 ORDER BY T0.[EmplName] 

-- @name SysLogIn.sli_Process_Birthday_SMSs.2
-- @db company
-- @run batch
INSERT INTO EMPTxans ( [CO], [Branch], [EmplNo], [TranDate], [TxTp], [Details], [Reference], [DrCr], [Amount] ) VALUES ( '01','001','E0042','2026/12/17','POSEMP','0821234567','8001015009087','','0') ;

-- @name SysFuncVeltrix.sfvtx_LoadGridLayout
-- @db company
-- @run query
SELECT [GridSettings] FROM SysSaveGrids WITH (NOLOCK) 
 WHERE [CO] = '01'
 AND [UserCode] = 'KWPUSER'
 AND [ScreenID] = 'REP000A'

-- @name SysFuncVeltrix.sfvtx_DeleteGridLayout
-- @db company
-- @run batch
DELETE FROM SysSaveGrids  WHERE CO = '01' AND UserCode = 'KWPUSER' AND ScreenID = 'REP000A' ;

-- @name TfrmVTX150.BuildGrid.1
-- @db company
-- @run query
SELECT * FROM SysGridFilter WITH (NOLOCK) 
 WHERE [UserCode] = 'KWPUSER'
 AND [FormCode] = 'DEB105R'
 ORDER BY [FilterDesc] 

-- @name TfrmVTX150.BuildGrid.2
-- @db company
-- @run query
SELECT * FROM SysGridFilter WITH (NOLOCK) 
 WHERE [FormCode] = 'DEB105R'
 AND [SubKey] = 'STMT'
 ORDER BY [FilterDesc] 

-- @name TfrmVTX150.btnSaveAsClick
-- @db company
-- @run batch
INSERT INTO [SysGridFilter] ( [CO], [Branch], [GridID], [UserCode], [FormCode], [SubKey], [FilterDesc]  ) VALUES ( '01','001','17','KWPUSER','DEB105R','','OVERDUE ACCOUNTS - O''NEILL') ;

-- @name TfrmVTX150.btnUpdateClick
-- @db company
-- @run batch
UPDATE SysGridFilter SET [FilterDesc] = 'OVERDUE ACCOUNTS 60 DAYS',[SubKey] = '' WHERE [CO] = '01' AND ([Branch] IS NULL OR [Branch] = '') AND [GridID] = '17' ;

-- @name TfrmVTX150.dxDeleteFilterClick
-- @db company
-- @run batch
DELETE FROM SysGridFilter  WHERE [CO] = '01' AND [Branch] = '002' AND [GridID] = '17' ;
