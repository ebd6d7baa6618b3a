@set /p rest=
@echo [%rest%]>rest.txt
@exit /b 5
